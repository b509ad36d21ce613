// Every instruction-set path of every kernel against the plain rows and the independent model:
// at every run length, on random pictures of several kinds, and on the extreme columns where the
// packed groups clamp and the wrapping arithmetic does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kernels/coefficients.h"
#include "kernels/contract.h"
#include "kernels/processor.h"
#include "kernels/x86/cpu.h"
#include "kernels/x86/dispatch.h"
#include "tests/support.h"

namespace rerezez::testing {
namespace {

struct PathCase {
  Path path;
  int tapIndex;
  bool packed;
};

std::vector<PathCase> AllPathCases() {
  std::vector<PathCase> cases;
  for (Path path : kPaths)
    for (bool packed : {false, true})
      for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
        cases.push_back({path, tapIndex, packed});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<PathCase>& info) {
  const PathCase& c = info.param;
  return std::string(PathName(c.path)) + "_Smooth" + std::to_string(2 * c.tapIndex + 3) +
         (c.packed ? "Mmx" : "");
}

// Runs the case's kernel on `path` with both pictures in guarded memory, dst starting as
// `dstBefore`; returns dst.
std::vector<int16_t> RunOnPath(const PathCase& c, Path path, const Geometry& g,
                               const std::vector<int16_t>& src,
                               const std::vector<int16_t>& dstBefore, bool guardBefore) {
  const size_t pixels = size_t(g.height) * g.stride;
  GuardedImage srcImage(pixels, guardBefore), dstImage(pixels, guardBefore);
  srcImage.Assign(src);
  dstImage.Assign(dstBefore);
  EXPECT_EQ(SmoothOnPath(path, c.tapIndex, c.packed, dstImage.data(), srcImage.data(), g.height,
                         g.topLines, g.bottomLines, g.stride, g.width),
            0);
  return dstImage.Copy();
}

// Equal pictures, or where the first difference lies.
::testing::AssertionResult SamePicture(const char* gotText, const char* wantText,
                                       const std::vector<int16_t>& got,
                                       const std::vector<int16_t>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << gotText << " and " << wantText << " differ in size";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << gotText << " has " << got[i] << " at sample " << i
                                           << " where " << wantText << " has " << want[i];
  return ::testing::AssertionSuccess();
}

std::string Describe(const Geometry& g) {
  return "height " + std::to_string(g.height) + " top " + std::to_string(g.topLines) + " bottom " +
         std::to_string(g.bottomLines) + " stride " + std::to_string(g.stride) + " width " +
         std::to_string(g.width);
}

class EveryPath : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    if (!PathAvailable(GetParam().path)) GTEST_SKIP() << "this processor lacks the path";
  }

  // The path's picture must equal both the plain rows' and the model's.
  void ExpectLikePlainAndModel(const Geometry& g, const std::vector<int16_t>& src,
                               const std::vector<int16_t>& dstBefore, bool guardBefore) {
    const PathCase& c = GetParam();
    const auto got = RunOnPath(c, c.path, g, src, dstBefore, guardBefore);
    const auto plain = RunOnPath(c, Path::Plain, g, src, dstBefore, guardBefore);
    EXPECT_PRED_FORMAT2(SamePicture, got, plain);
    EXPECT_PRED_FORMAT2(SamePicture, got, ModelFrame(c.tapIndex, c.packed, src, dstBefore, g));
  }
};

// Kinds of random pictures. "near the limits" puts pair sums around +-32767, where the packed
// sums start to saturate; "mostly ordinary" mixes in rare extremes, so that steps of ordinary
// and of extreme samples alternate within a line.
struct SampleKind {
  const char* name;
  int16_t (*draw)(std::mt19937&);
};

const SampleKind kSampleKinds[] = {
    {"full range",
     [](std::mt19937& rng) {
       return int16_t(std::uniform_int_distribution<>(-32768, 32767)(rng));
     }},
    {"ordinary",
     [](std::mt19937& rng) { return int16_t(std::uniform_int_distribution<>(-2048, 4095)(rng)); }},
    {"near the limits",
     [](std::mt19937& rng) {
       const int v = std::uniform_int_distribution<>(16000, 16767)(rng);
       return int16_t(rng() % 2 ? v : -v - 1);
     }},
    {"mostly ordinary",
     [](std::mt19937& rng) {
       const unsigned pick = rng() % 64;
       if (pick == 0) return int16_t(32767);
       if (pick == 1) return int16_t(-32768);
       return int16_t(std::uniform_int_distribution<>(-2048, 4095)(rng));
     }},
};

// Runs of 3 to 120 samples: every remainder of 4, 8, 16 and 32 with all vector widths' first
// steps, and longer runs with many whole steps. Heights reach below and beyond the filter's
// span; bands, strides and the side of the no-access page vary.
TEST_P(EveryPath, MatchesThePlainRowsAndTheModelAtEveryRunLength) {
  const PathCase& c = GetParam();
  std::mt19937 rng(1000 + 16 * c.tapIndex + c.packed);
  std::vector<int32_t> widths;
  for (int32_t w = 1; w <= 40; ++w) widths.push_back(w);
  widths.insert(widths.end(), {101, 256});
  const int span = 2 * Reach(c.tapIndex) + 1;

  for (const SampleKind& kind : kSampleKinds)
    for (int32_t width : widths) {
      Geometry g;
      g.width = width;
      g.stride = width + (rng() % 3 == 0 ? 0 : int32_t(rng() % 3) * 2 + 1);
      g.height = 1 + int32_t(rng() % (span + 6));
      g.topLines = int32_t(rng() % 4) - 1;
      g.bottomLines = int32_t(rng() % 4) - 1;
      const bool guardBefore = rng() % 2;
      const size_t samples = size_t(g.height) * 3 * g.stride;
      std::vector<int16_t> src(samples);
      for (int16_t& s : src) s = kind.draw(rng);
      const std::vector<int16_t> dstBefore = RandomSamples(rng, samples);
      SCOPED_TRACE(std::string(kind.name) + ", " + Describe(g) +
                   (guardBefore ? ", guard before" : ", guard after"));
      ExpectLikePlainAndModel(g, src, dstBefore, guardBefore);
    }
}

// A column (the same in every sample of the picture) by distance d from the centre line.
struct Column {
  const char* name;
  int16_t (*at)(int tapIndex, int d);
};

// Where the centre and the positively weighted lines stand at one limit and the negatively
// weighted ones at the other, every term adds to the sum: the groups clamp, the wrapping
// arithmetic keeps the low 16 bits (with 3 taps: the neighbours' sum saturates in the groups).
bool AddsUp(int tapIndex, int d) {
  return d == 0 || tapIndex == 0 || d > Reach(tapIndex) || CoefficientTable[tapIndex][d] > 0;
}

const Column kColumns[] = {
    {"flat 32767", [](int, int) { return int16_t(32767); }},
    {"flat -32768", [](int, int) { return int16_t(-32768); }},
    {"adding up high",
     [](int tapIndex, int d) { return int16_t(AddsUp(tapIndex, d) ? 32767 : -32768); }},
    {"adding up low",
     [](int tapIndex, int d) { return int16_t(AddsUp(tapIndex, d) ? -32768 : 32767); }},
    {"neighbours 16384", [](int, int d) { return int16_t(d == 1 ? 16384 : 0); }},
    {"centre 16384", [](int, int d) { return int16_t(d == 0 ? 16384 : 0); }},
};

TEST_P(EveryPath, KeepsTheExtremeColumns) {
  const PathCase& c = GetParam();
  const int32_t centre = Reach(c.tapIndex) + 1;
  for (const Column& column : kColumns)
    for (int32_t width : {1, 2, 3, 4, 5, 6, 7, 11, 12, 37, 43}) {
      const Geometry g{2 * centre + 1, 0, 0, width, width};
      std::vector<int16_t> src(size_t(g.height) * 3 * width);
      for (int32_t y = 0; y < g.height; ++y)
        for (int32_t i = 0; i < 3 * width; ++i)
          src[size_t(y) * 3 * width + i] = column.at(c.tapIndex, std::abs(y - centre));
      const std::vector<int16_t> dstBefore(src.size(), 0x5A5A);
      SCOPED_TRACE(std::string(column.name) + ", width " + std::to_string(width));
      ExpectLikePlainAndModel(g, src, dstBefore, false);
    }
}

// Streaming stores, and output lines fetched ahead of ordinary ones, asked for on small
// pictures: passes of several lines and single lines, odd strides that give every other line
// another alignment, and every kind of last step; pictures of narrow lines (whose passes some
// rows compute another way) and of lines with rare extremes.
TEST_P(EveryPath, StreamsAndFetchesAheadAlike) {
  const PathCase& c = GetParam();
  if (c.path == Path::Plain) GTEST_SKIP() << "the plain rows only ever store";
  std::mt19937 rng(2000 + 16 * c.tapIndex + c.packed);
  const int span = 2 * Reach(c.tapIndex) + 1;
  for (const Stores stores : {Stores::kStreamed, Stores::kFetchedAhead})
    for (const SampleKind* kind : {&kSampleKinds[1], &kSampleKinds[3]})
      for (const int32_t width : {3, 6, 11, 37, 101, 256}) {
        const Geometry g{span + 6 + int32_t(rng() % 6), int32_t(rng() % 3), int32_t(rng() % 3),
                         width + int32_t(rng() % 2), width};
        const size_t samples = size_t(g.height) * 3 * g.stride;
        std::vector<int16_t> src(samples);
        for (int16_t& s : src) s = kind->draw(rng);
        const std::vector<int16_t> dstBefore = RandomSamples(rng, samples);
        SCOPED_TRACE(std::string(kind->name) + ", " + Describe(g) +
                     (stores == Stores::kStreamed ? ", streamed" : ", fetched ahead"));

        GuardedImage srcImage(size_t(g.height) * g.stride), dstImage(size_t(g.height) * g.stride);
        srcImage.Assign(src);
        dstImage.Assign(dstBefore);
        const PlainRow plain = (c.packed ? kPlainPackedRows : kPlainScalarRows)[c.tapIndex];
        WalkFrame(Reach(c.tapIndex), FastRowFor(c.path, c.tapIndex, c.packed), plain,
                  NarrowCheckFor(c.path, c.tapIndex, c.packed), stores, dstImage.data(),
                  srcImage.data(), g.height, g.topLines, g.bottomLines, g.stride, g.width);
        EXPECT_PRED_FORMAT2(SamePicture, dstImage.Copy(),
                            ModelFrame(c.tapIndex, c.packed, src, dstBefore, g));
      }
}

// The wrapping kernels skip their watch over the pair sums in passes whose lines are all narrow
// (within -16384..16383), and some rows compute such passes without pair sums at all. One line of
// extreme samples, at every position in turn, among ordinary lines: every pass that reads it must
// still watch and add saturated pair sums.
TEST_P(EveryPath, WatchesEveryPassThatReadsAWideLine) {
  const PathCase& c = GetParam();
  std::mt19937 rng(4000 + 16 * c.tapIndex + c.packed);
  const int32_t height = 2 * (2 * Reach(c.tapIndex) + 1) + 5;
  const Geometry g{height, 0, 1, 67, 67};
  for (int32_t wide = 0; wide < height; ++wide) {
    std::vector<int16_t> src(size_t(height) * 3 * g.stride);
    for (int16_t& s : src) s = kSampleKinds[1].draw(rng);
    for (int32_t i = 0; i < 3 * g.width; ++i)
      src[size_t(wide) * 3 * g.stride + i] = int16_t(i % 2 ? 32767 : -32768);
    const std::vector<int16_t> dstBefore(src.size(), 0x5A5A);
    SCOPED_TRACE("wide line " + std::to_string(wide));
    ExpectLikePlainAndModel(g, src, dstBefore, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryPath, ::testing::ValuesIn(AllPathCases()), CaseName);

// Streaming pays only where the pictures leave the caches: from 8 MiB and from a sixteenth of the
// last-level cache up.
TEST(Streaming, StartsWhereThePicturesLeaveTheCaches) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  const struct {
    int64_t bytes;
    uint64_t cache;
    bool streams;
  } cases[] = {
      {8 * kMiB - 1, 0, false},      {8 * kMiB, 0, true},
      {8 * kMiB, 8 * kMiB, true},    {8 * kMiB, 128 * kMiB, true},
      {8 * kMiB, 129 * kMiB, false}, {12 * kMiB, 480 * kMiB, false},
      {30 * kMiB, 480 * kMiB, true}, {1000 * kMiB, uint64_t{1} << 40, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StreamsPicture(c.bytes, c.cache), c.streams)
        << c.bytes << " bytes, cache " << c.cache;
}

// A picture large enough to be streamed on this processor, by a wide stride over short runs,
// through the widest path: the same picture as the plain rows give.
TEST(Streaming, LargePicturesComeOutAsOnThePlainPath) {
  const uint64_t cache = CacheForStores(LastLevelCacheBytes());
  const int64_t streamed =
      std::max<int64_t>(kStreamingBytes, int64_t(cache / kStreamingCacheShare));
  for (const PathCase c : {PathCase{BestPath(), 0, false}, PathCase{BestPath(), 6, true}}) {
    const int32_t height = 2 * (2 * Reach(c.tapIndex) + 1) + 3;
    const Geometry g{height, 1, 2, int32_t(streamed / (6 * height) + 1), 101};
    ASSERT_TRUE(StreamsPicture(int64_t{6} * g.stride * g.height, cache));
    std::mt19937 rng(3000 + c.tapIndex);
    std::vector<int16_t> src(size_t(g.height) * 3 * g.stride, 1234);
    for (int32_t y = 0; y < g.height; ++y)
      for (int32_t i = 0; i < 3 * g.width; ++i)
        src[size_t(y) * 3 * g.stride + i] = kSampleKinds[3].draw(rng);
    const std::vector<int16_t> dstBefore(src.size(), 0x5A5A);
    SCOPED_TRACE(std::string(PathName(c.path)) + " " + Describe(g));
    EXPECT_PRED_FORMAT2(SamePicture, RunOnPath(c, c.path, g, src, dstBefore, false),
                        RunOnPath(c, Path::Plain, g, src, dstBefore, false));
  }
}

}  // namespace
}  // namespace rerezez::testing
