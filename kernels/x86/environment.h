// REREZEZ_CPU, which lowers the rows that the tool, the frei0r effect, the bench and the tests run
// (to work around a faulty path or to measure one), and what those programs say about the rows.
// Not part of the DLL, which reads no environment.
#pragma once

#include <string>

#include "kernels/x86/cpu.h"
#include "kernels/x86/dispatch.h"

namespace rerezez {

constexpr const char* kRowsCapVariable = "REREZEZ_CPU";

// The widest rows allowed by a value of REREZEZ_CPU: the path it names, or every path where it
// is unset, empty or names none.
Path RowsCapFrom(const char* value);

// What is wrong with a value of REREZEZ_CPU on a processor that offers `cpu`, in one line; ""
// where it is unset, empty or names rows the processor has.
std::string RowsCapProblem(const char* value, const CpuFeatures& cpu);

// The rows `chosen` for `cpu` (ChosenPath) under the cap `value`, and why, for people: a line
// for the rows, a line for the last-level cache.
std::string DescribeRows(const CpuReading& cpu, Path chosen, const char* value);

}  // namespace rerezez
