// What the processor offers, asked afresh on every call: the plug-in keeps no state.
#pragma once

namespace rerezez {

struct CpuFeatures {
  bool mmx = false;
  bool sse2 = false;
  bool avx2 = false;    // and the operating system saves the wide registers
  bool avx512 = false;  // AVX-512 F and BW, and the operating system saves all their registers
};

CpuFeatures ProbeCpu();

}  // namespace rerezez
