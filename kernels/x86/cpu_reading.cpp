// The reading of the processor's answers: no CPUID or XGETBV here, only their recorded results.
#include <cstdint>

#include "kernels/x86/cpu.h"

namespace rerezez {
namespace {

// Leaf 1.
constexpr uint32_t kEdxMmx = 1u << 23, kEdxSse2 = 1u << 26;
constexpr uint32_t kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28;
// Leaf 7, subleaf 0.
constexpr uint32_t kEbxAvx2 = 1u << 5, kEbxAvx512F = 1u << 16, kEbxAvx512Bw = 1u << 30;
constexpr uint32_t kEcxAvx512Vnni = 1u << 11;
// Leaf 80000001h.
constexpr uint32_t kEcxTopoext = 1u << 22;
// XCR0: the SSE and AVX halves (bits 1, 2); the mask registers, the upper halves of the first
// sixteen wide registers and the sixteen more (bits 5, 6, 7).
constexpr uint64_t kAvxState = 0x6, kAvx512State = 0xE6;

// The size of the cache that a deterministic cache leaf lists at the entry asked about (ways x
// partitions x line size x sets); 0 where it lists none, or only instructions.
uint64_t ListedCache(std::span<const CpuidAnswer> answers, uint32_t leaf) {
  for (const CpuidQuestion q : kCacheQuestions) {
    if (q.leaf != leaf) continue;
    const CpuidAnswer a = Find(answers, q.leaf, q.subleaf);
    const uint32_t type = a.eax & 0x1F;
    if (type != 1 && type != 3) return 0;  // 1: data, 3: unified
    return uint64_t{(a.ebx >> 22) + 1} * (((a.ebx >> 12) & 0x3FF) + 1) * ((a.ebx & 0xFFF) + 1) *
           (uint64_t{a.ecx} + 1);
  }
  return 0;
}

CpuFeatures Features(std::span<const CpuidAnswer> answers, uint64_t xcr0, const char*& limit) {
  CpuFeatures f;
  if (answers.empty()) return limit = "the processor answers no CPUID", f;
  if (!Listed(answers, 1)) return limit = "leaf 0 does not list leaf 1", f;
  const CpuidAnswer one = Find(answers, 1, 0);
  f.mmx = one.edx & kEdxMmx;
  f.sse2 = one.edx & kEdxSse2;
  if (!f.sse2) return limit = "the processor lists no SSE2", f;
  if (!(one.ecx & kEcxAvx)) return limit = "the processor lists no AVX", f;
  if (!(one.ecx & kEcxOsxsave))
    return limit = "the operating system has not enabled XSAVE (OSXSAVE is clear)", f;
  if ((xcr0 & kAvxState) != kAvxState)
    return limit = "the operating system does not save the AVX registers (XCR0)", f;
  if (!Listed(answers, 7)) return limit = "leaf 0 does not list leaf 7", f;
  const CpuidAnswer seven = Find(answers, 7, 0);
  f.avx2 = seven.ebx & kEbxAvx2;
  if (!f.avx2) return limit = "the processor lists no AVX2", f;
  if (!(seven.ebx & kEbxAvx512F) || !(seven.ebx & kEbxAvx512Bw))
    return limit = "the processor lists no AVX-512 F and BW", f;
  if ((xcr0 & kAvx512State) != kAvx512State)
    return limit = "the operating system does not save the AVX-512 registers (XCR0)", f;
  f.avx512 = true;
  f.avx512vnni = seven.ecx & kEcxAvx512Vnni;
  limit = f.avx512vnni ? "" : "the processor lists no AVX-512 VNNI";
  return f;
}

}  // namespace

CpuidAnswer Find(std::span<const CpuidAnswer> answers, uint32_t leaf, uint32_t subleaf) {
  for (const CpuidAnswer& a : answers)
    if (a.leaf == leaf && a.subleaf == subleaf) return a;
  return {leaf, subleaf, 0, 0, 0, 0};
}

bool Listed(std::span<const CpuidAnswer> answers, uint32_t leaf) {
  if (leaf == 0 || leaf == 0x80000000) return true;
  if (leaf < 0x80000000) return leaf <= Find(answers, 0, 0).eax;
  // A processor without extended leaves answers 80000000h with something else.
  const uint32_t last = Find(answers, 0x80000000, 0).eax;
  return (last & 0xFFFF0000) == 0x80000000 && leaf <= last;
}

CpuReading ReadAnswers(std::span<const CpuidAnswer> answers, uint64_t xcr0) {
  CpuReading r;
  r.features = Features(answers, xcr0, r.limit);
  const bool topoext = Find(answers, 0x80000001, 0).ecx & kEcxTopoext;
  const struct {
    uint32_t leaf;
    bool readable;
    const char* name;
  } sources[] = {{4, Listed(answers, 4), "leaf 4"},
                 {0x8000001D, Listed(answers, 0x8000001D) && topoext, "leaf 8000001Dh"}};
  for (const auto& source : sources) {
    const uint64_t bytes = source.readable ? ListedCache(answers, source.leaf) : 0;
    if (bytes == 0) continue;
    r.lastLevelCacheBytes = bytes;
    r.cacheSource = source.name;
    break;
  }
  return r;
}

}  // namespace rerezez
