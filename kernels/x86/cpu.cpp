#include "kernels/x86/cpu.h"

#include <cpuid.h>

#include <cstdint>

namespace rerezez {
namespace {

uint32_t ExtendedControlRegister0() {
  uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

}  // namespace

CpuFeatures ProbeCpu() {
  CpuFeatures f;
  unsigned a, b, c, d;
  // __get_cpuid also tells a processor without CPUID (the EFLAGS.ID test on 32-bit x86).
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.mmx = d & bit_MMX;
  f.sse2 = d & bit_SSE2;
  const bool osSavesAvx =
      (c & bit_OSXSAVE) && (c & bit_AVX) && (ExtendedControlRegister0() & 6) == 6;
  if (osSavesAvx && __get_cpuid_count(7, 0, &a, &b, &c, &d)) f.avx2 = b & bit_AVX2;
  return f;
}

}  // namespace rerezez
