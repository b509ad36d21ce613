// Callees that each break one rule of the 32-bit calling convention, to show that GuardedCall
// sees every breach it claims to catch. Shared by the i386 tests and the Windows-loader program.
#pragma once

#include <cstdint>
#include <span>

namespace rerezez::testing {

struct Breach {
  uint32_t callee;    // a cdecl function of no arguments
  const char* fault;  // text GuardedCall's report must contain
};

std::span<const Breach> Breaches();

}  // namespace rerezez::testing
