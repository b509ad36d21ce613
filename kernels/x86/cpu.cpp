#include "kernels/x86/cpu.h"

#include <cpuid.h>

#include <cstdint>

namespace rerezez {
namespace {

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

void Ask(const CpuidQuestion& q, CpuAnswers& into) {
  if (!Listed(into.Given(), q.leaf)) return;
  CpuidAnswer& a = into.answers[into.count++];
  a.leaf = q.leaf;
  a.subleaf = q.subleaf;
  __cpuid_count(q.leaf, q.subleaf, a.eax, a.ebx, a.ecx, a.edx);
}

}  // namespace

// Each question is asked once per call and no more: under some hypervisors every CPUID traps
// and costs tens of microseconds.
CpuAnswers AskCpu(bool cache) {
  CpuAnswers asked;
  if (!HasCpuid()) return asked;
  for (const CpuidQuestion& q : kRowQuestions) Ask(q, asked);
  // XGETBV faults unless the operating system enabled it, which leaf 1 tells.
  if (Find(asked.Given(), 1, 0).ecx & bit_OSXSAVE) {
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    asked.xcr0 = uint64_t{high} << 32 | low;
  }
  if (cache)
    for (const CpuidQuestion& q : kCacheQuestions)
      if (ReadAnswers(asked.Given(), asked.xcr0).lastLevelCacheBytes == 0) Ask(q, asked);
  return asked;
}

}  // namespace rerezez
