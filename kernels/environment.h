// REREZEZ_CPU, which lowers the rows that the tool, the frei0r effect, the bench and the tests run
// (to work around a faulty path or to measure one), and what those programs say about the rows.
// Not part of the DLL, which reads no environment.
#pragma once

#include <string>

#include "kernels/paths.h"

namespace rerezez {

constexpr const char* kRowsCapVariable = "REREZEZ_CPU";

// The widest rows allowed by a value of REREZEZ_CPU: the path it names, or every path where it
// is unset, empty or names none.
Path RowsCapFrom(const char* value);

// What is wrong with a value of REREZEZ_CPU on a processor whose widest path is `widest`, in one
// line; "" where it is unset, empty or names rows the processor has.
std::string RowsCapProblem(const char* value, Path widest);

// What the processor told that people are told about.
struct ProcessorReport {
  Path widest = Path::Plain;
  // Why the paths go no wider: the first thing missing ("" where none is wider).
  std::string limit;
  // The last-level cache size and where it came from, or why it is not known or not asked.
  std::string cache;
};

// Asks the processor (the family's folder reads the answers).
ProcessorReport ReportProcessor();

// A path as people know its instruction set: "AVX2", "AVX-512 VNNI", "NEON".
const char* CodeName(Path path);

// The rows `chosen` (ChosenPath) for the processor of `report` under the cap `value`, and why, for
// people: a line for the code ("code: AVX2, the widest this processor runs (the processor lists
// no AVX-512 F and BW)"), a line for the last-level cache.
std::string DescribeRows(const ProcessorReport& report, Path chosen, const char* value);

}  // namespace rerezez
