// The reading of the processor's answers against recorded and built processors: the rows each
// must get and never get, and its last-level cache. Runs on any machine: no processor is asked.
#include "kernels/x86/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/environment.h"
#include "kernels/plan.h"
#include "kernels/x86/dispatch.h"
#include "kernels/x86/report.h"
#include "kernels/x86/tests/x87.h"

namespace rerezez::testing {
namespace {

struct Expected {
  Path rows;
  std::optional<Path> never;  // the narrowest rows it must never get
  bool mmx;
  uint64_t cache;  // 0: not known
};

using Answers = std::vector<CpuidAnswer>;

void ExpectReading(const Answers& answers, uint64_t xcr0, const Expected& want) {
  const CpuReading got = ReadAnswers(answers, xcr0);
  EXPECT_EQ(PathName(WidestPath(got.features)), std::string(PathName(want.rows))) << got.limit;
  if (want.never) {
    EXPECT_LT(WidestPath(got.features), *want.never) << got.limit;
  }
  EXPECT_EQ(got.features.mmx, want.mmx);
  EXPECT_EQ(got.lastLevelCacheBytes, want.cache) << got.cacheSource;
  // The processor is asked only the questions of the two tables: reading only those answers
  // must come to the same.
  Answers asked;
  for (const auto& questions : {std::span<const CpuidQuestion>(kRowQuestions),
                                std::span<const CpuidQuestion>(kCacheQuestions)})
    for (const CpuidQuestion q : questions) asked.push_back(Find(answers, q.leaf, q.subleaf));
  const CpuReading fromAsked = ReadAnswers(asked, xcr0);
  EXPECT_EQ(WidestPath(fromAsked.features), WidestPath(got.features));
  EXPECT_EQ(fromAsked.lastLevelCacheBytes, got.lastLevelCacheBytes);
}

std::optional<Path> PathNamed(const std::string& name) {
  for (const Path path : kPaths)
    if (name == PathName(path)) return path;
  return std::nullopt;
}

// A recorded processor: its answers as the fixture format writes them, and what the file says
// it must get, in a comment line `# expect: rows=… [never=…] mmx=yes|no cache=BYTES|none`.
struct Recorded {
  Answers answers;
  uint64_t xcr0 = 0;
  std::optional<Expected> expected;
};

Recorded Load(const std::filesystem::path& file) {
  Recorded r;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    CpuidAnswer a;
    unsigned long long xcr0;
    if (std::sscanf(line.c_str(), "%x %x: eax=%x ebx=%x ecx=%x edx=%x", &a.leaf, &a.subleaf, &a.eax,
                    &a.ebx, &a.ecx, &a.edx) == 6) {
      r.answers.push_back(a);
    } else if (std::sscanf(line.c_str(), "xcr0 = %llx", &xcr0) == 1) {
      r.xcr0 = xcr0;
    } else if (line.starts_with("# expect:")) {
      Expected e{Path::Plain, std::nullopt, false, 0};
      std::istringstream words(line.substr(9));
      bool rowsGiven = false, valid = true;
      for (std::string word; words >> word;) {
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq),
                          value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "rows" && PathNamed(value)) {
          e.rows = *PathNamed(value);
          rowsGiven = true;
        } else if (key == "never" && PathNamed(value)) {
          e.never = PathNamed(value);
        } else if (key == "mmx" && (value == "yes" || value == "no")) {
          e.mmx = value == "yes";
        } else if (key == "cache") {
          e.cache = value == "none" ? 0 : std::stoull(value);
        } else {
          valid = false;
        }
      }
      if (rowsGiven && valid) r.expected = e;
    }
  }
  return r;
}

// Every file in the folder is a case: dropping in a processor's answers adds one.
TEST(RecordedProcessors, GetTheRowsAndCacheTheirFilesName) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(REREZEZ_CPUID_FIXTURES)) {
    if (!entry.path().string().ends_with(".cpuid.txt")) continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const Recorded r = Load(entry.path());
    ASSERT_FALSE(r.answers.empty()) << "no answers in the file";
    ASSERT_TRUE(r.expected) << "the file states no valid `# expect:` line";
    ExpectReading(r.answers, r.xcr0, *r.expected);
  }
  EXPECT_GT(files, 0) << "no recorded processors in " << REREZEZ_CPUID_FIXTURES;
}

// Intel's documented answer to a basic leaf beyond the last: the data of the last basic leaf.
// Firmware options for old operating systems cap the last basic leaf so.
Answers CappedAt(const Answers& answers, uint32_t last) {
  const CpuidAnswer lastData = Find(answers, last, 0);
  Answers capped;
  for (CpuidAnswer a : answers) {
    if (a.leaf == 0) a.eax = last;
    if (a.leaf > last && a.leaf < 0x80000000)
      a = {a.leaf, a.subleaf, lastData.eax, lastData.ebx, lastData.ecx, lastData.edx};
    capped.push_back(a);
  }
  return capped;
}

Answers Cleared(Answers answers, uint32_t leaf, uint32_t CpuidAnswer::*reg, uint32_t bits) {
  for (CpuidAnswer& a : answers)
    if (a.leaf == leaf) a.*reg &= ~bits;
  return answers;
}

// Leaf 1: MMX, SSE, SSE2 (EDX); AVX and OSXSAVE (ECX). Leaf 7: AVX2, AVX-512 F and BW (EBX);
// AVX-512 VNNI (ECX). 80000001h: TOPOEXT (ECX).
constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr uint32_t kAvx2 = 1u << 5, kAvx512F = 1u << 16, kAvx512Bw = 1u << 30, kVnni = 1u << 11;
constexpr uint32_t kTopoext = 1u << 22;
constexpr uint64_t kAvxState = 0x7, kAvx512State = 0xE7;

// An AVX-512 processor with VNNI, its caches listed under leaf 4 (a 32 MiB L3 at entry 3).
const Answers kAvx512Processor = {
    {0, 0, 0x16, 0x756e6547, 0x6c65746e, 0x49656e69},
    {1, 0, 0x50657, 0, kAvx | kOsxsave, kMmx | kSse | kSse2},
    {4, 2, 0x143, 0x03c0003f, 0x3ff, 0},
    {4, 3, 0x163, 0x03c0003f, 0x7fff, 0},
    {7, 0, 0, kAvx2 | kAvx512F | kAvx512Bw, kVnni, 0},
    {0x80000000, 0, 0x80000008, 0, 0, 0},
};
// An AVX2 processor that lists its caches under 8000001Dh (a 32 MiB L3 at entry 3).
const Answers kTopoextProcessor = {
    {0, 0, 0x10, 0x68747541, 0x444d4163, 0x69746e65},
    {1, 0, 0x800f12, 0, kAvx | kOsxsave, kMmx | kSse | kSse2},
    {7, 0, 0, kAvx2, 0, 0},
    {0x80000000, 0, 0x8000001f, 0, 0, 0},
    {0x80000001, 0, 0, 0, kTopoext, 0},
    {0x8000001D, 2, 0x143, 0x01c0003f, 0x3ff, 0},
    {0x8000001D, 3, 0x163, 0x03c0003f, 0x7fff, 0},
};
// A Pentium III (SSE, no SSE2) and a Pentium II (MMX only): asked beyond their last basic leaf,
// they answer with its data.
const Answers kPentium3 = CappedAt({{0, 0, 3, 0x756e6547, 0x6c65746e, 0x49656e69},
                                    {1, 0, 0x683, 0, 0, 0x0383f9ff},
                                    {3, 0, 0, 0, 0x9c2b4f53, 0x00000286},
                                    {4, 2, 0, 0, 0, 0},
                                    {7, 0, 0, 0, 0, 0},
                                    {0x80000000, 0, 0, 0, 0x9c2b4f53, 0x00000286}},
                                   3);
const Answers kPentium2 = CappedAt({{0, 0, 2, 0x756e6547, 0x6c65746e, 0x49656e69},
                                    {1, 0, 0x652, 0, 0, 0x0183f9ff},
                                    {2, 0, 0x03020101, 0, 0, 0x0c040843},
                                    {7, 0, 0, 0, 0, 0},
                                    {0x80000000, 0, 0x03020101, 0, 0, 0x0c040843}},
                                   2);

// A late 486 that has CPUID: leaf 1 lists the FPU and nothing the rows use.
const Answers k486 = {{0, 0, 1, 0x756e6547, 0x6c65746e, 0x49656e69}, {1, 0, 0x480, 0, 0, 0x3}};

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(BuiltProcessors, GetTheRowsTheyOfferAndNoWider) {
  const Answers sandyBridge = Load(std::filesystem::path(REREZEZ_CPUID_FIXTURES) /
                                   "intel-family6-model42-sandybridge.cpuid.txt")
                                  .answers;
  const struct {
    const char* name;
    Answers answers;
    uint64_t xcr0;
    Expected want;
  } cases[] = {
      {"AVX-512 with VNNI",
       kAvx512Processor,
       kAvx512State,
       {kAvx512VnniPath, std::nullopt, true, 32 * kMiB}},
      {"Sandy Bridge capped at leaf 2: leaf 7 reads as leaf 2, whose EBX has bit 5 set",
       CappedAt(sandyBridge, 2),
       kAvxState,
       {kSse2Path, kAvx2Path, true, 0}},
      {"XCR0 without any of the AVX-512 state on an AVX-512 processor",
       kAvx512Processor,
       kAvxState,
       {kAvx2Path, kAvx512Path, true, 32 * kMiB}},
      {"caches under 8000001Dh with TOPOEXT",
       kTopoextProcessor,
       kAvxState,
       {kAvx2Path, kAvx512Path, true, 32 * kMiB}},
      {"8000001Dh without TOPOEXT",
       Cleared(kTopoextProcessor, 0x80000001, &CpuidAnswer::ecx, kTopoext),
       kAvxState,
       {kAvx2Path, kAvx512Path, true, 0}},
      {"Pentium III: SSE without SSE2", kPentium3, 0, {Path::Plain, kSse2Path, true, 0}},
      {"Pentium II: MMX only", kPentium2, 0, {Path::Plain, kSse2Path, true, 0}},
      {"486 with CPUID: no MMX", k486, 0, {Path::Plain, kSse2Path, false, 0}},
      {"no CPUID", {}, 0, {Path::Plain, kSse2Path, false, 0}},
  };
  ASSERT_FALSE(sandyBridge.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectReading(c.answers, c.xcr0, c.want);
  }
}

// Every bit of the answers that the rows depend on, missing alone from the AVX-512 processor:
// the rows go down to what the rest still allows, and never wider.
TEST(BuiltProcessors, EachBitTheRowsNeedMissingAloneLowersThem) {
  const struct {
    const char* name;
    uint32_t leaf;
    uint32_t CpuidAnswer::*reg;  // nullptr: the bit is in XCR0
    uint64_t bit;
    Path rows;
    bool mmx = true;
  } cases[] = {
      {"leaf 1 EDX MMX", 1, &CpuidAnswer::edx, kMmx, kAvx512VnniPath, false},
      {"leaf 1 EDX SSE2", 1, &CpuidAnswer::edx, kSse2, Path::Plain},
      {"leaf 1 ECX AVX", 1, &CpuidAnswer::ecx, kAvx, kSse2Path},
      {"leaf 1 ECX OSXSAVE", 1, &CpuidAnswer::ecx, kOsxsave, kSse2Path},
      {"leaf 7 EBX AVX2", 7, &CpuidAnswer::ebx, kAvx2, kSse2Path},
      {"leaf 7 EBX AVX-512 F", 7, &CpuidAnswer::ebx, kAvx512F, kAvx2Path},
      {"leaf 7 EBX AVX-512 BW", 7, &CpuidAnswer::ebx, kAvx512Bw, kAvx2Path},
      {"leaf 7 ECX AVX-512 VNNI", 7, &CpuidAnswer::ecx, kVnni, kAvx512Path},
      {"XCR0 bit 1 (SSE state)", 0, nullptr, 1u << 1, kSse2Path},
      {"XCR0 bit 2 (AVX state)", 0, nullptr, 1u << 2, kSse2Path},
      {"XCR0 bit 5 (mask registers)", 0, nullptr, 1u << 5, kAvx2Path},
      {"XCR0 bit 6 (upper halves of zmm0-15)", 0, nullptr, 1u << 6, kAvx2Path},
      {"XCR0 bit 7 (zmm16-31)", 0, nullptr, 1u << 7, kAvx2Path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answers answers =
        c.reg ? Cleared(kAvx512Processor, c.leaf, c.reg, uint32_t(c.bit)) : kAvx512Processor;
    const uint64_t xcr0 = c.reg ? kAvx512State : kAvx512State & ~c.bit;
    const std::optional<Path> wider =
        c.rows == kAvx512VnniPath ? std::nullopt : std::optional(Path(int(c.rows) + 1));
    ExpectReading(answers, xcr0, {c.rows, wider, c.mmx, 32 * kMiB});
  }
}

// Without CPUID, or with CPUID and no MMX, a packed kernel gets the plain rows and runs no EMMS
// (an instruction such a processor lacks): the x87 state the caller left stays as it was.
TEST(BuiltProcessors, WithoutMmxPackedKernelsRunThePlainRowsAndNoEmms) {
  for (const Answers& answers : {Answers{}, k486}) {
    SCOPED_TRACE(answers.empty() ? "no CPUID" : "486 with CPUID");
    const CpuReading reading = ReadAnswers(answers, 0);
    for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex) {
      const CallRows rows =
          RowsFor(reading, ChosenPath(WidestPath(reading.features)), tapIndex, true);
      EXPECT_EQ(rows.fast, nullptr);
      EXPECT_EQ(rows.narrow, nullptr);
      EXPECT_FALSE(rows.packedRegisters);
      PixelYC src[12] = {}, dst[12];
      int32_t result = -1;
      const uint16_t tags = X87TagsAfterDirtying(
          [&] { result = RunKernel(rows, Plan{}, tapIndex, true, dst, src, 3, 0, 0, 4, 4); });
      EXPECT_EQ(result, 0);
      EXPECT_NE(tags, 0xFFFF) << "tap " << tapIndex << ": EMMS ran";
    }
  }
}

// REREZEZ_CPU lowers the rows and never raises them: the programs that run the kernels follow
// any name they know and ignore others; the tool refuses what it cannot follow.
TEST(RowsCap, LowersToANameTheProcessorHasAndNamesWhatIsWrongOtherwise) {
  const CpuFeatures sse2Only = {.mmx = true, .sse2 = true};
  const struct {
    const char* value;
    Path cap;
    const char* problem;  // with a processor that has SSE2 and no AVX2
  } cases[] = {
      {nullptr, kAvx512VnniPath, ""},
      {"", kAvx512VnniPath, ""},
      {"plain", Path::Plain, ""},
      {"sse2", kSse2Path, ""},
      {"avx2", kAvx2Path, "REREZEZ_CPU=avx2: this processor lacks them; it has plain, sse2"},
      {"avx512", kAvx512Path, "REREZEZ_CPU=avx512: this processor lacks them; it has plain, sse2"},
      {"avx512vnni", kAvx512VnniPath,
       "REREZEZ_CPU=avx512vnni: this processor lacks them; it has plain, sse2"},
      {"SSE2", kAvx512VnniPath,
       "REREZEZ_CPU=SSE2: no such rows; the rows are plain, sse2, avx2, avx512, avx512vnni"},
      {"sse2 ", kAvx512VnniPath,
       "REREZEZ_CPU=sse2 : no such rows; the rows are plain, sse2, avx2, avx512, avx512vnni"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    EXPECT_EQ(RowsCapFrom(c.value), c.cap);
    EXPECT_EQ(RowsCapProblem(c.value, WidestPath(sse2Only)), c.problem);
  }
}

// The kernels run the rows that REREZEZ_CPU allows, as read by the program (the test runs once
// with the variable unset and once per value in kernels.cmake).
TEST(RowsCap, TheKernelsRunTheRowsItAllows) {
  const char* value = std::getenv(kRowsCapVariable);
  const Path chosen = BestPath();
  EXPECT_EQ(chosen, std::min(WidestPath(), RowsCapFrom(value))) << (value ? value : "unset");
  for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
    for (const bool packed : {false, true})
      EXPECT_EQ(ChooseRows(tapIndex, packed, false).fast,
                RowsOnPath(chosen, tapIndex, packed, false).fast)
          << "tap " << tapIndex << (packed ? " packed" : "");
}

// What the description tells: the rows chosen, the cap and the processor's widest where the cap
// lowered them, what is missing for wider ones, and the cache size.
TEST(RowsCap, DescriptionNamesTheRowsTheCapAndTheCache) {
  const Answers sse2Processor = Cleared(kAvx512Processor, 1, &CpuidAnswer::ecx, kOsxsave);
  const struct {
    Answers answers;
    uint64_t xcr0;
    Path chosen;
    const char* value;
    std::vector<std::string> rowFacts, cacheFacts;
  } cases[] = {
      {kAvx512Processor,
       kAvx512State,
       kAvx512VnniPath,
       nullptr,
       {"code: AVX-512 VNNI, the widest rerezez has"},
       {"last-level cache: 32 MiB"}},
      {kAvx512Processor,
       kAvx512State,
       kSse2Path,
       "sse2",
       {"code: SSE2, capped by REREZEZ_CPU=sse2 (the processor runs AVX-512 VNNI)"},
       {"last-level cache: 32 MiB"}},
      {sse2Processor,
       0,
       kSse2Path,
       "avx2",
       {"code: SSE2, the widest this processor runs (", "OSXSAVE"},
       {"last-level cache: 32 MiB"}},
      {kPentium2,
       0,
       Path::Plain,
       nullptr,
       {"code: plain code (no vector instructions), the widest this processor runs (", "SSE2"},
       {"last-level cache: not reported by the processor; the plans assume 32 MiB"}},
  };
  for (const auto& c : cases) {
    const std::string text =
        DescribeRows(ReportOf(ReadAnswers(c.answers, c.xcr0)), c.chosen, c.value);
    SCOPED_TRACE(text);
    const size_t end = text.find('\n');
    ASSERT_NE(end, std::string::npos);
    const std::string rowsLine = text.substr(0, end), cacheLine = text.substr(end + 1);
    EXPECT_EQ(rowsLine.rfind(c.rowFacts[0], 0), 0u);
    for (const std::string& fact : c.rowFacts) EXPECT_NE(rowsLine.find(fact), std::string::npos);
    EXPECT_EQ(cacheLine.rfind("last-level cache: ", 0), 0u);
    for (const std::string& fact : c.cacheFacts) EXPECT_NE(cacheLine.find(fact), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  }
}

// The size the description says the plans assume for an unreported cache is the one they take.
TEST(RowsCap, TheAssumedCacheIsTheOneThePlansTake) {
  const std::string cache = ReportOf(ReadAnswers(kPentium2, 0)).cache;
  const size_t at = cache.find("assume ");
  ASSERT_NE(at, std::string::npos) << cache;
  const uint64_t assumed = std::stoull(cache.substr(at + 7)) << 20;
  for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
    for (int64_t bytes = int64_t{1} << 20; bytes <= int64_t{1} << 30; bytes += bytes / 4) {
      const Plan unknown = ChoosePlan(tapIndex, bytes, kCacheNotKnown);
      const Plan told = ChoosePlan(tapIndex, bytes, assumed);
      EXPECT_TRUE(told.lines == unknown.lines && told.stores == unknown.stores &&
                  told.spread == unknown.spread && told.fetchSource == unknown.fetchSource)
          << "tap index " << tapIndex << ", " << bytes << " bytes";
    }
}

}  // namespace
}  // namespace rerezez::testing
