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
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return f;
  // The SSE and AVX halves (bits 1, 2); the mask registers and the upper halves of all 32 wide
  // registers (bits 5, 6, 7).
  const uint32_t saved = ExtendedControlRegister0();
  if ((saved & 0x6) != 0x6 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
  f.avx2 = b & bit_AVX2;
  f.avx512 = f.avx2 && (b & bit_AVX512F) && (b & bit_AVX512BW) && (saved & 0xE6) == 0xE6;
  return f;
}

}  // namespace rerezez
