/*
 * Turns a REREZEZ_CPU value into a cap on the rows and words the outcome for people. Names are
 * matched through PathName over kPaths, which must run from narrowest to widest because the caps
 * and comparisons rely on that order. A value that names no path lowers nothing; RowsCapProblem
 * puts it into words.
 */
#include "kernels/environment.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace rerezez {
namespace {

// The match is exact, case included: "NEON" does not find "neon".
std::optional<Path> PathNamed(std::string_view name) {
  for (const Path path : kPaths)
    if (name == PathName(path)) return path;
  return std::nullopt;
}

bool Unset(const char* value) {
  return value == nullptr || *value == '\0';
}

// Stops at the first path wider than `widest`, so kPaths.back() lists them all.
std::string Names(Path widest) {
  std::string names;
  for (const Path path : kPaths) {
    if (path > widest) break;
    names += (names.empty() ? "" : ", ") + std::string(PathName(path));
  }
  return names;
}

}  // namespace

// Read once: a program's environment does not change the rows halfway through a stream.
Path RowsCap() {
  static const Path cap = RowsCapFrom(std::getenv(kRowsCapVariable));
  return cap;
}

// Looks only at the value, so the cap may be wider than the processor's own widest path.
Path RowsCapFrom(const char* value) {
  return Unset(value) ? kPaths.back() : PathNamed(value).value_or(kPaths.back());
}

std::string RowsCapProblem(const char* value, Path widest) {
  if (Unset(value)) return "";
  const std::string setting = std::string(kRowsCapVariable) + "=" + value;
  const std::optional<Path> named = PathNamed(value);
  if (!named) return setting + ": no such rows; the rows are " + Names(kPaths.back());
  if (*named > widest) return setting + ": this processor lacks them; it has " + Names(widest);
  return "";
}

const char* CodeName(Path path) {
  // The instruction sets as their makers write them; REREZEZ_CPU takes the short names.
  static const struct {
    const char* path;
    const char* people;
  } kNames[] = {{"plain", "plain code (no vector instructions)"},
                {"sse2", "SSE2"},
                {"avx2", "AVX2"},
                {"avx512", "AVX-512"},
                {"avx512vnni", "AVX-512 VNNI"},
                {"neon", "NEON"}};
  // string_view compares the characters; comparing the bare pointers would not.
  for (const auto& n : kNames)
    if (std::string_view(n.path) == PathName(path)) return n.people;
  return PathName(path);
}

std::string DescribeRows(const ProcessorReport& report, Path chosen, const char* value) {
  const Path widest = report.widest;
  std::string text = std::string("code: ") + CodeName(chosen) + ", ";
  // A choice below `widest` is put down to the cap: plain on a NEON processor gives "capped by
  // REREZEZ_CPU=plain". `limit` is used only where a wider path exists, being empty otherwise.
  if (chosen < widest)
    text += std::string("capped by ") + kRowsCapVariable + "=" + (value ? value : "") +
            " (the processor runs " + CodeName(widest) + ")\n";
  else if (widest == kPaths.back())
    text += "the widest rerezez has\n";
  else
    text += "the widest this processor runs (" + report.limit + ")\n";
  return text + "last-level cache: " + report.cache + "\n";
}

}  // namespace rerezez
