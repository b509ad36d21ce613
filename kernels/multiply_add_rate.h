// The compute floor of the benchmarks: a loop of independent multiply-adds of the widest vector
// multiply-add instruction the chosen rows use (each processor family's folder has it), so that
// the bench can time what this core gives that instruction.
#pragma once

#include <cstdint>

namespace rerezez {

struct MultiplyAddLoop {
  const char* instruction;  // as the disassembly names it, with its register width: "vpmaddwd zmm"
  int32_t vectorBytes;      // the width of the registers it works on
  int32_t perRound;         // multiply-adds in each round of `run`
  void (*run)(int64_t rounds);  // nullptr where the chosen rows have no multiply-add
};

// The loop for the rows BestPath() chooses.
MultiplyAddLoop WidestMultiplyAdd();

}  // namespace rerezez
