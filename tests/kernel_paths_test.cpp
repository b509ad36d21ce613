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
#include "kernels/paths.h"
#include "kernels/plan.h"
#include "kernels/processor.h"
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
// `dstBefore`, as `plan` says (the dispatch's plan where none is given); returns dst.
std::vector<int16_t> RunOnPath(const PathCase& c, Path path, const Geometry& g,
                               const std::vector<int16_t>& src,
                               const std::vector<int16_t>& dstBefore, bool guardBefore,
                               const Plan* plan = nullptr) {
  const size_t pixels = size_t(g.height) * g.stride;
  GuardedImage srcImage(pixels, guardBefore), dstImage(pixels, guardBefore);
  srcImage.Assign(src);
  dstImage.Assign(dstBefore);
  EXPECT_EQ(
      plan ? SmoothWithPlan(path, *plan, c.tapIndex, c.packed, dstImage.data(), srcImage.data(),
                            g.height, g.topLines, g.bottomLines, g.stride, g.width)
           : SmoothOnPath(path, c.tapIndex, c.packed, dstImage.data(), srcImage.data(), g.height,
                          g.topLines, g.bottomLines, g.stride, g.width),
      0);
  return dstImage.Copy();
}

// Every plan that rows which do or do not spread can run for the kernel of `tapIndex`.
std::vector<Plan> Plans(int tapIndex, bool rowsSpread) {
  Plan plans[kMostPlans];
  return std::vector<Plan>(plans, plans + EveryPlan(tapIndex, rowsSpread, plans));
}

std::vector<Plan> PlansOf(const PathCase& c) {
  return Plans(c.tapIndex, PathSpreads(c.path, c.tapIndex));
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

// Runs of 3 to 120 samples: shorter than one step of every vector width (the plain rows take
// those), every remainder of 4, 8, 16 and 32 after a first step, and longer runs with many whole
// steps. Heights reach below and beyond the filter's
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

// Every plan the rows can run (streaming stores, output lines fetched ahead, passes of one, four
// and eight lines, narrow passes spread or not) on small pictures: heights that leave passes of
// every size and single lines at the end, odd strides that give every other line another
// alignment, a stride of 48 pixels that starts every other line half a 64-byte vector off (read
// in halves by some rows), and every kind of last step; pictures of narrow lines (whose passes
// some rows compute another way) and of lines with rare extremes.
TEST_P(EveryPath, EveryPlanGivesTheSameSamples) {
  const PathCase& c = GetParam();
  if (c.path == Path::Plain) GTEST_SKIP() << "the plain rows run every plan alike";
  std::mt19937 rng(2000 + 16 * c.tapIndex + c.packed);
  const int span = 2 * Reach(c.tapIndex) + 1;
  for (const Plan& plan : PlansOf(c))
    for (const SampleKind* kind : {&kSampleKinds[1], &kSampleKinds[3]})
      for (const int32_t width : {3, 6, 11, 37, 48, 101, 256}) {
        const Geometry g{span + 6 + int32_t(rng() % 12), int32_t(rng() % 3), int32_t(rng() % 3),
                         width == 48 ? width : width + int32_t(rng() % 2), width};
        const size_t samples = size_t(g.height) * 3 * g.stride;
        std::vector<int16_t> src(samples);
        for (int16_t& s : src) s = kind->draw(rng);
        const std::vector<int16_t> dstBefore = RandomSamples(rng, samples);
        SCOPED_TRACE(std::string(kind->name) + ", " + Describe(g) + ", plan " + PlanName(plan));
        EXPECT_PRED_FORMAT2(SamePicture, RunOnPath(c, c.path, g, src, dstBefore, false, &plan),
                            ModelFrame(c.tapIndex, c.packed, src, dstBefore, g));
      }
}

// Streamed passes stream only where every output line's vectors lie alike, and store the vectors
// at both ends of a line, which other steps overlap, the ordinary way. Lines of 64 pixels (384
// bytes, so that every line shares the first one's alignment) starting at every 2-byte offset
// within a 64-byte vector, with runs around one step of every width: the plain rows' samples,
// and nothing written around the picture.
TEST_P(EveryPath, StreamedPassesGiveTheSameSamplesAtEveryAlignment) {
  const PathCase& c = GetParam();
  if (c.path == Path::Plain) GTEST_SKIP() << "the plain rows never stream";
  std::mt19937 rng(5000 + 16 * c.tapIndex + c.packed);
  constexpr int32_t kStride = 64, kMargin = 64;  // pixels; samples around the picture
  const int32_t height = 2 * Reach(c.tapIndex) + 1 + kPassLines + 2;
  std::vector<int16_t> src(size_t(height) * 3 * kStride);
  for (int16_t& s : src) s = kSampleKinds[3].draw(rng);
  const std::vector<int16_t> before = RandomSamples(rng, src.size() + 2 * kMargin + 32);
  for (const Plan& plan : PlansOf(c)) {
    if (plan.stores != Stores::kStreamed) continue;
    for (int32_t offset = 0; offset < 32; ++offset)  // samples past a 64-byte boundary
      for (const int32_t width : {3, 5, 6, 11, 16, 22, 43, 64}) {
        SCOPED_TRACE("plan " + PlanName(plan) + ", offset " + std::to_string(offset) + ", width " +
                     std::to_string(width));
        std::vector<int16_t> got[2];
        for (const Path path : {c.path, Path::Plain}) {
          // 64-byte aligned storage, the picture `offset` samples into it after a margin.
          struct alignas(64) Vector {
            int16_t samples[32];
          };
          std::vector<Vector> storage(before.size() / 32 + 1);
          int16_t* samples = storage.data()->samples;
          std::copy(before.begin(), before.end(), samples);
          auto* dst = reinterpret_cast<PixelYC*>(samples + kMargin + offset);
          EXPECT_EQ(SmoothWithPlan(path, plan, c.tapIndex, c.packed, dst,
                                   reinterpret_cast<const PixelYC*>(src.data()), height, 1, 1,
                                   kStride, width),
                    0);
          got[path == Path::Plain].assign(samples, samples + before.size());
        }
        EXPECT_PRED_FORMAT2(SamePicture, got[0], got[1]);
      }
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
  const std::vector<Plan> plans = PlansOf(c);
  for (int32_t wide = 0; wide < height; ++wide) {
    std::vector<int16_t> src(size_t(height) * 3 * g.stride);
    for (int16_t& s : src) s = kSampleKinds[1].draw(rng);
    for (int32_t i = 0; i < 3 * g.width; ++i)
      src[size_t(wide) * 3 * g.stride + i] = int16_t(i % 2 ? 32767 : -32768);
    const std::vector<int16_t> dstBefore(src.size(), 0x5A5A);
    SCOPED_TRACE("wide line " + std::to_string(wide));
    ExpectLikePlainAndModel(g, src, dstBefore, false);
    const std::vector<int16_t> model = ModelFrame(c.tapIndex, c.packed, src, dstBefore, g);
    for (const Plan& plan : plans)
      EXPECT_PRED_FORMAT2(SamePicture, RunOnPath(c, c.path, g, src, dstBefore, false, &plan), model)
          << "plan " << PlanName(plan);
  }
}

// The narrow limits, one sample past them and at them (-16385, -16384, 16383, 16384), at one
// position of an otherwise narrow picture: inside a vector step, in the last step of a line that
// no whole step covers, and in the tail the plain rows take, for every run length remainder the
// vector widths leave. The value stands in the two lines at distance 1 from a line, or at the
// filter's reach, so that the two meet in one pair sum (which must wrap in the wrapping kernels
// and saturate in the groups); under the chosen plan and every plan that spreads narrow passes.
TEST_P(EveryPath, NarrowLimitsAtEveryKindOfPosition) {
  const PathCase& c = GetParam();
  const int reach = Reach(c.tapIndex);
  const int32_t centre = reach + 1;
  std::vector<Plan> spread;
  for (const Plan& plan : PlansOf(c))
    if (plan.spread) spread.push_back(plan);
  for (const int32_t width : {11, 43, 50}) {
    const int32_t n = 3 * width;
    const Geometry g{2 * centre + 1, 0, 0, width, width};
    for (const int16_t value : {-16385, -16384, 16383, 16384})
      for (const int distance : {1, reach})
        for (const int32_t at : {0, 3, 4, 7, 8, n / 2, n - 33, n - 32, n - 17, n - 16, n - 9, n - 8,
                                 n - 5, n - 4, n - 3, n - 2, n - 1}) {
          if (at < 0) continue;
          std::vector<int16_t> src(size_t(g.height) * n);
          for (int32_t y = 0; y < g.height; ++y)
            for (int32_t i = 0; i < n; ++i)
              src[size_t(y) * n + i] = int16_t((y * 37 + i * 11) % 2001 - 1000);
          src[size_t(centre - distance) * n + at] = src[size_t(centre + distance) * n + at] = value;
          const std::vector<int16_t> dstBefore(src.size(), 0x5A5A);
          SCOPED_TRACE("value " + std::to_string(value) + " at distance " +
                       std::to_string(distance) + ", sample " + std::to_string(at) + " of " +
                       std::to_string(n));
          const auto plain = RunOnPath(c, Path::Plain, g, src, dstBefore, false);
          EXPECT_PRED_FORMAT2(SamePicture, RunOnPath(c, c.path, g, src, dstBefore, false), plain);
          if (width == 43) {
            for (const Plan& plan : spread)
              EXPECT_PRED_FORMAT2(SamePicture,
                                  RunOnPath(c, c.path, g, src, dstBefore, false, &plan), plain)
                  << "plan " << PlanName(plan);
          }
        }
  }
}

// Lines that the walk checks for narrowness itself (with the rows' narrow check) are not checked
// again by the rows: a wide line at the top makes the first passes wide, and the walk then checks
// every line they read; the passes after them are narrow and read those lines unchecked. The
// narrow limits, one past and at them, in two such lines that meet in one pair sum, in the last
// samples of a line (those after the last whole vector), under every plan.
TEST_P(EveryPath, NarrowLimitsInLinesTheWalkChecked) {
  const PathCase& c = GetParam();
  if (RowsOnPath(c.path, c.tapIndex, c.packed, false).narrow == nullptr)
    GTEST_SKIP() << "the path's rows have no use for the narrow check";
  const int reach = Reach(c.tapIndex);
  const int32_t width = 50, n = 3 * width;
  const Geometry g{2 * reach + 2 * kPassLines + 12, 0, 0, width, width};
  const std::vector<Plan> plans = PlansOf(c);
  for (const int16_t value : {-16385, -16384, 16383, 16384})
    for (int32_t centre = reach + 1; centre <= reach + kPassLines + 1; ++centre)
      for (const int32_t at : {n - 1, n - 3}) {
        std::vector<int16_t> src(size_t(g.height) * n);
        for (int32_t y = 0; y < g.height; ++y)
          for (int32_t i = 0; i < n; ++i)
            src[size_t(y) * n + i] = int16_t((y * 37 + i * 11) % 2001 - 1000);
        src[0] = 32767;  // the wide line
        src[size_t(centre - 1) * n + at] = src[size_t(centre + 1) * n + at] = value;
        const std::vector<int16_t> dstBefore(src.size(), 0x5A5A);
        SCOPED_TRACE("value " + std::to_string(value) + " around line " + std::to_string(centre) +
                     ", sample " + std::to_string(at) + " of " + std::to_string(n));
        const auto plain = RunOnPath(c, Path::Plain, g, src, dstBefore, false);
        for (const Plan& plan : plans)
          EXPECT_PRED_FORMAT2(SamePicture, RunOnPath(c, c.path, g, src, dstBefore, false, &plan),
                              plain)
              << "plan " << PlanName(plan);
      }
}

// A fast row handed a pass marked narrow checks the pass's last `count` lines itself and says
// when one is not narrow, whichever way it computes the pass: in passes of one, four and eight
// lines, spread or not, a sample just outside the narrow range in the first or the last of those
// lines. The lines lie one stride apart: 48 pixels, which starts every other line half a 64-byte
// vector off (read in halves by some rows), or 50. The walk hands a row single lines only after
// its passes of several, which read nothing a single line left unchecked; other callers of the
// rows need not.
TEST_P(EveryPath, RowsSayWhenAPassMarkedNarrowIsNot) {
  const PathCase& c = GetParam();
  const CallRows rows = RowsOnPath(c.path, c.tapIndex, c.packed, false);
  if (rows.fast == nullptr || rows.narrow == nullptr)
    GTEST_SKIP() << "the path's rows have no use for the narrow check";
  const int reach = Reach(c.tapIndex);
  const int32_t n = 3 * 48;
  for (const int32_t stride : {n, 3 * 50})
    for (const int32_t count : {1, 4, kPassLines})
      for (const bool spread : {false, true})
        for (const int16_t wide : {0, -16385, 16384})
          for (const int32_t line : {0, count - 1}) {
            const int32_t lines = 2 * reach + count;
            std::vector<int16_t> source(size_t(lines) * stride);
            for (int32_t y = 0; y < lines; ++y)
              for (int32_t i = 0; i < n; ++i)
                source[size_t(y) * stride + i] = int16_t((y * 37 + i * 11) % 2001 - 1000);
            if (wide != 0) source[size_t(2 * reach + line) * stride + n / 2] = wide;
            std::vector<std::vector<int16_t>> out(count, std::vector<int16_t>(n));
            Pass pass{};
            pass.count = count;
            pass.spread = spread;
            pass.narrow = true;
            for (int32_t l = 0; l < count; ++l) pass.out[l] = out[l].data();
            for (int32_t j = 0; j < lines; ++j) pass.lines[j] = source.data() + size_t(j) * stride;
            const int32_t done = rows.fast(pass, n);
            EndPackedKernel(rows);
            SCOPED_TRACE("stride " + std::to_string(stride / 3) + ", " + std::to_string(count) +
                         " lines" + (spread ? ", spread" : "") + ", sample " +
                         std::to_string(wide) + " in line " + std::to_string(line));
            if (wide == 0)
              EXPECT_GT(done, 0);
            else
              EXPECT_EQ(done, kNotNarrow);
          }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryPath, ::testing::ValuesIn(AllPathCases()), CaseName);

// What the walk hands the fast row, pass by pass.
struct SeenPass {
  int32_t count;
  bool stream, fetchOut, fetchIn, spread;
};
std::vector<SeenPass> seenPasses;

int32_t RecordingRow(const Pass& pass, int32_t) {
  seenPasses.push_back({pass.count, pass.stream, pass.fetchOut, pass.fetchIn, pass.spread});
  return 0;  // the plain row computes everything
}

// The walk runs a picture as the plan says and no other way: its store mode and spreading in
// every pass, passes of the plan's lines while they fit between the bands and single lines after.
TEST(Plans, TheWalkRunsThePlanItIsGiven) {
  const Geometry g{29, 2, 3, 17, 16};
  std::vector<PixelYC> src(size_t(g.height) * g.stride), dst(src.size());
  for (int tapIndex : {0, 6})
    for (const Plan& plan : Plans(tapIndex, true)) {
      seenPasses.clear();
      WalkFrame(Reach(tapIndex), RecordingRow, kPlainScalarRows[tapIndex], nullptr, plan,
                dst.data(), src.data(), g.height, g.topLines, g.bottomLines, g.stride, g.width);
      SCOPED_TRACE("Smooth" + std::to_string(2 * tapIndex + 3) + ", plan " + PlanName(plan));
      const int32_t filtered = g.height - g.topLines - g.bottomLines;
      int32_t lines = 0;
      for (const SeenPass& pass : seenPasses) {
        EXPECT_EQ(pass.count, filtered - lines >= plan.lines ? plan.lines : 1);
        EXPECT_EQ(pass.stream, plan.stores == Stores::kStreamed);
        EXPECT_EQ(pass.fetchOut, plan.stores == Stores::kFetchedAhead);
        EXPECT_EQ(pass.fetchIn, plan.fetchSource);
        EXPECT_EQ(pass.spread, plan.spread);
        lines += pass.count;
      }
      EXPECT_EQ(lines, filtered);
    }
}

// The dispatch's plans: small pictures stay in the caches whatever the processor reports, a
// picture is streamed where a larger one would be too and not where it fits a larger cache, the
// 3-tap filter streams a picture larger than the cache, and every plan is one the rows can run.
TEST(Plans, TheChoiceFollowsThePictureAndTheCache) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  const uint64_t caches[] = {kCacheNotKnown, 2 * kMiB, 32 * kMiB, 512 * kMiB, uint64_t{1} << 40};
  for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex) {
    const std::vector<Plan> runnable = Plans(tapIndex, true);
    for (const uint64_t cache : caches) {
      SCOPED_TRACE("Smooth" + std::to_string(2 * tapIndex + 3) + ", cache " +
                   std::to_string(cache));
      // A 720x480 picture.
      EXPECT_EQ(ChoosePlan(tapIndex, 6 * 720 * 480, cache).stores, Stores::kCached);
      bool streamed = false;
      for (int64_t bytes = kMiB; bytes <= 4 * 1024 * kMiB; bytes *= 2) {
        const Plan plan = ChoosePlan(tapIndex, bytes, cache);
        EXPECT_TRUE(std::any_of(runnable.begin(), runnable.end(), [&](const Plan& p) {
          return p.stores == plan.stores && p.lines == plan.lines && p.spread == plan.spread &&
                 p.fetchSource == plan.fetchSource;
        })) << PlanName(plan);
        if (!PlanAsksCache(bytes)) {
          EXPECT_EQ(PlanName(plan), PlanName(ChoosePlan(tapIndex, bytes, 1234567)));
        }
        EXPECT_TRUE(!streamed || plan.stores == Stores::kStreamed)
            << bytes << " bytes are not streamed, half of them were";
        streamed = plan.stores == Stores::kStreamed;
        if (streamed) {
          EXPECT_NE(ChoosePlan(tapIndex, bytes, 64 * uint64_t(bytes)).stores, Stores::kStreamed)
              << bytes << " bytes fit a cache of 64 times their size";
        }
        // The 3-tap filter runs at the memory's rate: where the plans read the cache, a picture
        // that cannot fit it is streamed.
        EXPECT_TRUE(tapIndex > 0 || cache == kCacheNotKnown || !PlanAsksCache(bytes) ||
                    uint64_t(bytes) < 4 * cache || plan.stores == Stores::kStreamed)
            << bytes << " bytes are four times the cache";
      }
    }
  }
}

// A picture large enough for the dispatch to stream it on this processor (if any is), by a wide
// stride over short runs, through the widest path and its chosen plan: the same picture as the
// plain rows give.
TEST(Plans, LargePicturesComeOutAsOnThePlainPath) {
  for (const PathCase c : {PathCase{BestPath(), 0, false}, PathCase{BestPath(), 6, true}}) {
    const int32_t height = 2 * (2 * Reach(c.tapIndex) + 1) + 3;
    int32_t stride = 1024;
    while (ChosenPlan(c.tapIndex, height, stride).stores != Stores::kStreamed && stride < 1 << 18)
      stride *= 2;
    const Geometry g{height, 1, 2, stride + 1, 101};
    std::mt19937 rng(3000 + c.tapIndex);
    std::vector<int16_t> src(size_t(g.height) * 3 * g.stride, 1234);
    for (int32_t y = 0; y < g.height; ++y)
      for (int32_t i = 0; i < 3 * g.width; ++i)
        src[size_t(y) * 3 * g.stride + i] = kSampleKinds[3].draw(rng);
    const std::vector<int16_t> dstBefore(src.size(), 0x5A5A);
    SCOPED_TRACE(std::string(PathName(c.path)) + " " + Describe(g) + ", plan " +
                 PlanName(ChosenPlan(c.tapIndex, g.height, g.stride)));
    EXPECT_PRED_FORMAT2(SamePicture, RunOnPath(c, c.path, g, src, dstBefore, false),
                        RunOnPath(c, Path::Plain, g, src, dstBefore, false));
  }
}

}  // namespace
}  // namespace rerezez::testing
