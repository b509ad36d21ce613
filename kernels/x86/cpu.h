// What the processor offers: its raw answers to CPUID (and XGETBV), asked afresh on every call
// because the plug-in keeps no state, and a pure reading of them that the tests feed with the
// answers of recorded processors.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>

namespace rerezez {

struct CpuidQuestion {
  uint32_t leaf;
  uint32_t subleaf;
};

struct CpuidAnswer {
  uint32_t leaf, subleaf;
  uint32_t eax, ebx, ecx, edx;
};

// The questions asked for the rows to run.
constexpr CpuidQuestion kRowQuestions[] = {{0, 0}, {1, 0}, {7, 0}};
// The questions asked, only for pictures that may be streamed, for the size of the last-level
// cache, in the order of its sources: leaf 4, then 8000001Dh where 80000001h says (TOPOEXT) that
// it answers. Each is asked at entry 3, where processors list their L3 (the one cache the
// plans are chosen by).
constexpr CpuidQuestion kCacheQuestions[] = {
    {4, 3}, {0x80000000, 0}, {0x80000001, 0}, {0x8000001D, 3}};

// What the processor answered: no answers at all where it has no CPUID.
struct CpuAnswers {
  int count = 0;
  CpuidAnswer answers[std::size(kRowQuestions) + std::size(kCacheQuestions)];
  uint64_t xcr0 = 0;  // read only where leaf 1 says the operating system enabled XGETBV
  std::span<const CpuidAnswer> Given() const { return {answers, size_t(count)}; }
};

// Asks the processor the row questions and, with `cache`, the cache questions until the answers
// give the cache size: each once, and none whose leaf the answers before it do not list. The only
// code that runs CPUID or XGETBV.
CpuAnswers AskCpu(bool cache);

struct CpuFeatures {
  bool mmx = false;
  bool sse2 = false;
  bool avx2 = false;        // and the operating system saves the wide registers
  bool avx512 = false;      // AVX-512 F and BW, and the operating system saves all their registers
  bool avx512vnni = false;  // and AVX-512 VNNI
};

// What the dispatch makes of the answers.
struct CpuReading {
  CpuFeatures features;
  // Why the rows go no wider: the first thing missing ("" where nothing is).
  const char* limit = "";
  // The last-level cache in bytes, 0 where no source answered (or it was not asked).
  uint64_t lastLevelCacheBytes = 0;
  const char* cacheSource = "none";
};

// Reads the answers by these rules (each a line below):
// - a basic leaf counts only where leaf 0 lists it, an extended one only where 80000000h lists
//   it: a processor asked for a leaf beyond its last may answer with another leaf's data;
// - the AVX2 rows need AVX and AVX2, XSAVE enabled by the operating system (OSXSAVE) and the SSE
//   and AVX state in XCR0; the AVX-512 rows also need AVX-512 F and BW and the mask and ZMM state
//   in XCR0; the VNNI rows also AVX-512 VNNI;
// - the cache size comes from the first source that answers, in this order: leaf 4, then
//   8000001Dh (only with TOPOEXT); "not known" where neither does, a case the plans choose for
//   on its own (kernels/plan.cpp). 80000006h is not read: some hypervisors report there the L3 of
//   a whole socket, shared with other machines.
CpuReading ReadAnswers(std::span<const CpuidAnswer> answers, uint64_t xcr0);

// Asks and reads.
inline CpuReading ReadCpu(bool cache) {
  const CpuAnswers asked = AskCpu(cache);
  return ReadAnswers(asked.Given(), asked.xcr0);
}

// Whether `answers` list `leaf` (the rule above); the asker follows it too, to spend no question
// on an unlisted leaf. Leaves 0 and 80000000h are always asked.
bool Listed(std::span<const CpuidAnswer> answers, uint32_t leaf);
// The answer to a question, all zeros where it was not asked.
CpuidAnswer Find(std::span<const CpuidAnswer> answers, uint32_t leaf, uint32_t subleaf);

}  // namespace rerezez
