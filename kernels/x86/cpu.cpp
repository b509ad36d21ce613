#include "kernels/x86/cpu.h"

#include <cpuid.h>

#include <cstdint>
#include <initializer_list>

namespace rerezez {
namespace {

// Each question to the processor is asked once per call and no more: under some hypervisors
// every CPUID traps and costs tens of microseconds.

// 32-bit processors before the Pentium may lack CPUID: they cannot toggle the ID flag.
bool HasCpuid() {
#ifdef __x86_64__
  return true;
#else
  uint32_t flags, original;
  __asm__ volatile(
      "pushfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %0\n\t"
      "pushl %0\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "popfl"
      : "=&r"(flags), "=&r"(original)
      :
      : "cc");
  return ((flags ^ original) & 0x200000) != 0;
#endif
}

uint32_t ExtendedControlRegister0() {
  uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}

// The size of entry `index` of a deterministic cache leaf (ways x partitions x line size x
// sets), 0 when the entry lists no cache.
uint64_t ListedCache(unsigned leaf, unsigned index) {
  unsigned a, b, c, d;
  __cpuid_count(leaf, index, a, b, c, d);
  if ((a & 0x1F) == 0) return 0;
  return uint64_t{(b >> 22) + 1} * (((b >> 12) & 0x3FF) + 1) * ((b & 0xFFF) + 1) *
         (uint64_t{c} + 1);
}

}  // namespace

uint64_t LastLevelCacheBytes() {
  if (!HasCpuid()) return 0;
  // The caches are listed under leaf 4 by some processors and under 0x8000001D by others (leaf 4
  // then reads as zeros), in the order L1 data, L1 instruction, L2, L3: the fourth entry is the
  // last level where there is one.
  for (const unsigned leaf : {4u, 0x8000001Du})
    for (const unsigned index : {3u, 2u})
      if (const uint64_t bytes = ListedCache(leaf, index)) return bytes;
  return 0;
}

CpuFeatures ProbeCpu() {
  CpuFeatures f;
  if (!HasCpuid()) return f;
  unsigned a, b, c, d;
  __cpuid(1, a, b, c, d);
  f.mmx = d & bit_MMX;
  f.sse2 = d & bit_SSE2;
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return f;
  // The SSE and AVX halves (bits 1, 2); the mask registers and the upper halves of all 32 wide
  // registers (bits 5, 6, 7). A processor with AVX lists leaf 7.
  const uint32_t saved = ExtendedControlRegister0();
  if ((saved & 0x6) != 0x6) return f;
  __cpuid_count(7, 0, a, b, c, d);
  f.avx2 = b & bit_AVX2;
  f.avx512 = f.avx2 && (b & bit_AVX512F) && (b & bit_AVX512BW) && (saved & 0xE6) == 0xE6;
  f.avx512vnni = f.avx512 && (c & bit_AVX512VNNI);
  return f;
}

}  // namespace rerezez
