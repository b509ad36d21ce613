/*
 * Turns the text of one environment variable into a cap on the paths and words what people are
 * told about it. RowsCap reads the variable and hands its text to RowsCapFrom, where a name that
 * matches no path lifts the cap without a message. RowsCapProblem takes the same text and puts
 * that case into words, so a caller needs both.
 */
#include "kernels/x86/environment.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "kernels/processor.h"

namespace rerezez {
namespace {

// The match is exact, case included: "avx2" is found, "AVX2" is not.
std::optional<Path> PathNamed(std::string_view name) {
  for (const Path path : kPaths)
    if (name == PathName(path)) return path;
  return std::nullopt;
}

bool Unset(const char* value) {
  return value == nullptr || *value == '\0';
}

// Relies on kPaths running from narrowest to widest: the first wider path ends the list, so
// kAvx2Path gives "plain, sse2, avx2".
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

Path RowsCapFrom(const char* value) {
  return Unset(value) ? Path::Avx512Vnni : PathNamed(value).value_or(Path::Avx512Vnni);
}

std::string RowsCapProblem(const char* value, const CpuFeatures& cpu) {
  // Has to come before the text is built, since appending a null pointer to a string is undefined.
  if (Unset(value)) return "";
  const std::string setting = std::string(kRowsCapVariable) + "=" + value;
  const std::optional<Path> named = PathNamed(value);
  if (!named) return setting + ": no such rows; the rows are " + Names(Path::Avx512Vnni);
  const Path widest = WidestPath(cpu);
  if (*named > widest) return setting + ": this processor lacks them; it has " + Names(widest);
  return "";
}

std::string DescribeRows(const CpuReading& cpu, Path chosen, const char* value) {
  const Path widest = WidestPath(cpu.features);
  std::string text = std::string("rows: ") + PathName(chosen) + " (";
  if (chosen < widest)
    text += std::string("lowered by ") + kRowsCapVariable + "=" + (value ? value : "") +
            "; the processor has " + PathName(widest) + ")\n";
  else if (widest == Path::Avx512Vnni)
    text += "the widest there are)\n";
  else
    text += std::string("the widest the processor has; wider ones need what is missing: ") +
            cpu.limit + ")\n";
  // The division drops the fraction: 1.5 MiB reads as 1, 512 KiB as 0.
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (cpu.lastLevelCacheBytes != kCacheNotKnown)
    text += "last-level cache: " + std::to_string(cpu.lastLevelCacheBytes / kMiB) + " MiB (from " +
            cpu.cacheSource + ")\n";
  else
    text += "last-level cache: not known (neither leaf 4 nor 8000001Dh gives it)\n";
  return text;
}

}  // namespace rerezez
