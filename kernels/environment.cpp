/*
 * Turns the text of one environment variable into a cap on the paths and into messages for people.
 * The cap and the complaint both look names up through PathNamed, so a name that RowsCapProblem
 * calls unknown is one that RowsCapFrom ignores.
 */
#include "kernels/environment.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace rerezez {
namespace {

// The match is exact, case included. `name` must not come from a null pointer, so callers test
// Unset first.
std::optional<Path> PathNamed(std::string_view name) {
  for (const Path path : kPaths)
    if (name == PathName(path)) return path;
  return std::nullopt;
}

bool Unset(const char* value) {
  return value == nullptr || *value == '\0';
}

std::string Names(Path widest) {
  std::string names;
  for (const Path path : kPaths) {
    // kPaths runs narrowest first, so nothing after this one can fit.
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
  return Unset(value) ? kPaths.back() : PathNamed(value).value_or(kPaths.back());
}

std::string RowsCapProblem(const char* value, Path widest) {
  if (Unset(value)) return "";
  const std::string setting = std::string(kRowsCapVariable) + "=" + value;
  const std::optional<Path> named = PathNamed(value);
  if (!named) return setting + ": no such rows; the rows are " + Names(kPaths.back());
  // Reached only with a name found, so `named` holds a path here.
  if (*named > widest) return setting + ": this processor lacks them; it has " + Names(widest);
  return "";
}

std::string DescribeRows(const ProcessorReport& report, Path chosen, const char* value) {
  const Path widest = report.widest;
  std::string text = std::string("rows: ") + PathName(chosen) + " (";
  // ChosenPath takes the narrower of cap and processor, so a lower choice means the cap decided.
  if (chosen < widest)
    text += std::string("lowered by ") + kRowsCapVariable + "=" + (value ? value : "") +
            "; the processor has " + PathName(widest) + ")\n";
  else if (widest == kPaths.back())
    text += "the widest there are)\n";
  else
    text +=
        "the widest the processor has; wider ones need what is missing: " + report.limit + ")\n";
  return text + "last-level cache: " + report.cache + "\n";
}

}  // namespace rerezez
