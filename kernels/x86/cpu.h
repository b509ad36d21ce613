// What the processor offers, asked afresh on every call: the plug-in keeps no state.
#pragma once

#include <cstdint>

namespace rerezez {

struct CpuFeatures {
  bool mmx = false;
  bool sse2 = false;
  bool avx2 = false;        // and the operating system saves the wide registers
  bool avx512 = false;      // AVX-512 F and BW, and the operating system saves all their registers
  bool avx512vnni = false;  // and AVX-512 VNNI
};

CpuFeatures ProbeCpu();

// The size in bytes of the largest cache the processor reports (its last level), 0 when it
// reports none. Asked only for large pictures: under a hypervisor each question costs a trap.
uint64_t LastLevelCacheBytes();

}  // namespace rerezez
