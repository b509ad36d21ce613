// What each of the fourteen kernels must output, written as numbers: the worked cases of the
// filters (the 3-tap sums, the Q15 rows, rounding, wrapping and saturation) and a digest of each
// kernel's output on one fixed picture. None of it is derived from the code under test, so a
// changed coefficient, rounding or saturation fails here even where every path still agrees with
// the plain rows. Checked on every path the processor has, through the exported kernels, and
// (the digests) under every plan.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "kernels/coefficients.h"
#include "kernels/kernels.h"
#include "kernels/paths.h"
#include "kernels/plan.h"
#include "tests/support.h"

namespace rerezez::testing {
namespace {

const SmoothKernel kExported[2][kTapPositions] = {
    {Smooth3, Smooth5, Smooth7, Smooth9, Smooth11, Smooth13, Smooth15},
    {Smooth3Mmx, Smooth5Mmx, Smooth7Mmx, Smooth9Mmx, Smooth11Mmx, Smooth13Mmx, Smooth15Mmx},
};

std::string KernelName(int tapIndex, bool packed) {
  return "Smooth" + std::to_string(2 * tapIndex + 3) + (packed ? "Mmx" : "");
}

// One way of running a kernel: the exported entry point, or one path's rows (with the plan the
// dispatch chooses, or the one given).
struct Runner {
  std::string name;
  bool exported;
  Path path;
  const Plan* plan;
};

std::vector<Runner> Runners() {
  std::vector<Runner> runners = {{"exported", true, Path::Plain, nullptr}};
  for (const Path path : kPaths)
    if (PathAvailable(path)) runners.push_back({PathName(path), false, path, nullptr});
  return runners;
}

// Runs the kernel over `src` in guarded memory, dst starting as `dstBefore`; returns dst.
std::vector<int16_t> RunWith(const Runner& r, int tapIndex, bool packed, const Geometry& g,
                             const std::vector<int16_t>& src,
                             const std::vector<int16_t>& dstBefore) {
  GuardedImage srcImage(size_t(g.height) * g.stride), dstImage(size_t(g.height) * g.stride);
  srcImage.Assign(src);
  dstImage.Assign(dstBefore);
  PixelYC* dst = dstImage.data();
  const PixelYC* from = srcImage.data();
  const int32_t result =
      r.exported ? kExported[packed][tapIndex](dst, from, g.height, g.topLines, g.bottomLines,
                                               g.stride, g.width)
      : r.plan ? SmoothWithPlan(r.path, *r.plan, tapIndex, packed, dst, from, g.height, g.topLines,
                                g.bottomLines, g.stride, g.width)
               : SmoothOnPath(r.path, tapIndex, packed, dst, from, g.height, g.topLines,
                              g.bottomLines, g.stride, g.width);
  EXPECT_EQ(result, 0) << r.name;
  return dstImage.Copy();
}

// A column of 17 lines whose value at distance d from line 8 is profile[d] (0 beyond it).
std::vector<int16_t> Around(const std::vector<int16_t>& profile) {
  std::vector<int16_t> lines(17);
  for (int y = 0; y < 17; ++y) {
    const size_t d = size_t(y < 8 ? 8 - y : y - 8);
    lines[size_t(y)] = d < profile.size() ? profile[d] : 0;
  }
  return lines;
}

// A picture whose every line holds one value (`lines`, top to bottom), filtered with no bands;
// the lines from `from` on must come out as listed, by tap index: `plain` for the wrapping
// kernels and the packed kernels' tail samples, `groups` for the packed kernels' groups of four
// (empty: as `plain`).
struct Worked {
  const char* name;
  std::vector<int16_t> lines;
  int32_t from;
  std::vector<int16_t> plain[kTapPositions];
  std::vector<int16_t> groups[kTapPositions];
};

// The numbers follow from the arithmetic alone; those of the 3-tap table, of two lines 0 and 800,
// of a line of 800 (5 and 7 taps) and of the wrap and saturation cases are the filters' worked
// examples.
const Worked kWorked[] = {
    {"line 0 at 0, line 1 at 800",
     {0, 800},
     0,
     {{200, 600}, {136, 664}, {102, 698}, {78, 722}, {67, 733}, {55, 745}, {50, 750}},
     {}},
    {"a line of 800 on zeros: by distance",
     Around({800}),
     8,
     {{400, 200, 0, 0},
      {527, 200, -64, 0},
      {595, 168, -98, 32, 0},
      {644, 144, -103, 56, -19, 0},
      {665, 122, -97, 66, -35, 13, 0},
      {690, 107, -91, 69, -45, 24, -9, 0},
      {699, 94, -83, 68, -49, 32, -17, 6, 0}},
     {}},
    {"a line of -32768 on zeros: the row of weights, negated",
     Around({-32768}),
     8,
     {{0, -8192, 0},
      {-21596, -8192, 2606, 0},
      {-24386, -6876, 4000, -1315, 0},
      {-26390, -5907, 4237, -2285, 766, 0},
      {-27256, -4980, 3993, -2693, 1442, -518, 0},
      {-28266, -4389, 3737, -2822, 1841, -981, 363, 0},
      {-28650, -3862, 3417, -2766, 2021, -1299, 695, -265, 0}},
     {}},
    {"a line of 1 on zeros",
     Around({1}),
     8,
     {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
     {}},
    {"a line of -1 on zeros: the 3-tap sum rounds it away, Q15 keeps it",
     Around({-1}),
     8,
     {{0, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
     {}},
    {"flat 32767: the groups' pair sums saturate",
     std::vector<int16_t>(17, 32767),
     0,
     {{-1}, {32767}, {32767}, {32767}, {32767}, {32767}, {32767}},
     {{8191}, {27181}, {28576}, {29578}, {30011}, {30516}, {30708}}},
    {"flat -32768",
     std::vector<int16_t>(17, -32768),
     0,
     {{0}, {-32768}, {-32768}, {-32768}, {-32768}, {-32768}, {-32768}},
     {{-8192}, {-27182}, {-28577}, {-29579}, {-30012}, {-30517}, {-30709}}},
    {"every term adding up high: the sum wraps, the groups clamp",
     Around({32767, 32767, -32768, 32767, -32768, 32767, -32768, 32767}),
     8,
     {{-1}, {-22345}, {-16769}, {-12757}, {-11029}, {-9005}, {-8237}},
     {{8191}, {32393}, {32767}, {32767}, {32767}, {32767}, {32767}}},
    {"every term adding up low",
     Around({-32768, -32768, 32767, -32768, 32767, -32768, 32767, -32768}),
     8,
     {{0}, {22344}, {16768}, {12756}, {11028}, {9004}, {8236}},
     {{-8192}, {-32394}, {-32768}, {-32768}, {-32768}, {-32768}, {-32768}}},
    {"neighbours 16384 around 0",
     Around({0, 16384}),
     8,
     {{-8192}, {8192}, {6876}, {5907}, {4980}, {4389}, {3862}},
     {{8191}}},
    {"16384 between zeros: the 3-tap doubling wraps everywhere",
     Around({16384}),
     8,
     {{-8192}, {10798}, {12193}, {13195}, {13628}, {14133}, {14325}},
     {}},
};

TEST(WorkedNumbers, EveryKernelOnEveryPath) {
  const std::vector<Runner> runners = Runners();
  for (const Worked& w : kWorked)
    for (const bool packed : {false, true})
      for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
        // 6 samples: one group and two tail samples (the plain rows alone); 129: 32 groups,
        // whole vector steps of every width, and one tail sample.
        for (const int32_t width : {2, 43}) {
          const int32_t n = 3 * width, grouped = packed ? n / 4 * 4 : 0;
          const Geometry g{int32_t(w.lines.size()), 0, 0, width, width};
          std::vector<int16_t> src;
          for (const int16_t v : w.lines) src.insert(src.end(), size_t(n), v);
          const std::vector<int16_t>& plain = w.plain[tapIndex];
          const std::vector<int16_t>& groups =
              packed && !w.groups[tapIndex].empty() ? w.groups[tapIndex] : plain;
          for (const Runner& r : runners) {
            const std::vector<int16_t> dst =
                RunWith(r, tapIndex, packed, g, src, std::vector<int16_t>(src.size()));
            for (size_t l = 0; l < plain.size(); ++l)
              for (int32_t i = 0; i < n; ++i) {
                const int16_t want = i < grouped ? groups[l] : plain[l];
                const int16_t got = dst[(w.from + l) * size_t(n) + size_t(i)];
                ASSERT_EQ(got, want)
                    << w.name << ": " << KernelName(tapIndex, packed) << " on " << r.name
                    << ", width " << width << ", line " << w.from + int32_t(l) << ", sample " << i;
              }
          }
        }
}

// One fixed picture: mostly ordinary samples; every fourth line also the extremes and the
// samples around the narrow limits (-16385..-16383, 16382..16384). A width that leaves a tail
// after the groups and after every vector step, a stride beyond it, bands at both ends. The
// generator is written out so that the picture is the same with any standard library.
struct DigestPicture {
  Geometry g{23, 1, 2, 39, 37};
  std::vector<int16_t> src, dstBefore;
  DigestPicture() {
    uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int32_t y = 0; y < g.height; ++y)
      for (int32_t i = 0; i < 3 * g.stride; ++i) {
        const uint32_t kind = next() >> 26, v = next() >> 16;
        const bool wide = y % 4 == 1;
        src.push_back(int16_t(wide && kind < 2   ? (kind == 0 ? -32768 : 32767)
                              : wide && kind < 4 ? (kind == 2 ? -16385 : 16382) + int32_t(v % 3)
                                                 : int32_t(v % 8192) - 4096));
      }
    for (size_t i = 0; i < src.size(); ++i) dstBefore.push_back(int16_t(uint16_t(i * 7919)));
  }
};

// FNV-1a over the samples' little-endian bytes.
uint64_t Digest(const std::vector<int16_t>& samples) {
  uint64_t h = 0xcbf29ce484222325;
  for (const int16_t s : samples)
    for (const uint8_t byte : {uint8_t(s), uint8_t(uint16_t(s) >> 8)}) {
      h ^= byte;
      h *= 0x100000001b3;
    }
  return h;
}

// The digests were first computed from a separate rendering of the arithmetic (a short Python
// program following the rules in kernels/kernels.h, sample by sample), and the plain rows gave
// the same. The first entry is the source picture's, so that a changed generator is told apart
// from a changed kernel.
constexpr uint64_t kSourceDigest = 0x49ea2f86db1c8282;
constexpr uint64_t kDigests[2][kTapPositions] = {
    {0xa55d94b7ac1c0b0b, 0x592d405c7f9a5099, 0x283c77903959a8e3, 0xa62c35adfad4cabd,
     0xef8b9391f3106c11, 0x797d60200bad9e02, 0xc8d1522a5a343bc1},
    {0x85d31fa2965e8823, 0x6a5d2a18d0b63b4c, 0x480cb1f0a8fe5098, 0xcffac3d15d00ebb0,
     0x5842c234196e06e3, 0x7476b945b0ddae68, 0xe26c7927b9716442},
};

TEST(WorkedNumbers, DigestsOfOneFixedPictureOnEveryPathAndPlan) {
  const DigestPicture p;
  ASSERT_EQ(Digest(p.src), kSourceDigest) << std::hex << Digest(p.src);
  for (const bool packed : {false, true})
    for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex) {
      std::vector<Runner> runners = Runners();
      Plan plans[std::size(kPaths)][kMostPlans];
      for (const Path path : kPaths) {
        if (!PathAvailable(path)) continue;
        const int count = EveryPlan(tapIndex, PathSpreads(path, tapIndex), plans[int(path)]);
        for (int i = 0; i < count; ++i)
          runners.push_back({std::string(PathName(path)) + " " + PlanName(plans[int(path)][i]),
                             false, path, &plans[int(path)][i]});
      }
      for (const Runner& r : runners)
        EXPECT_EQ(Digest(RunWith(r, tapIndex, packed, p.g, p.src, p.dstBefore)),
                  kDigests[packed][tapIndex])
            << KernelName(tapIndex, packed) << " on " << r.name;
    }
}

}  // namespace
}  // namespace rerezez::testing
