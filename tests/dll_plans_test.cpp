// The shipped rerezez.auf through the host stand-in on every plan its dispatch can pick on this
// processor, the streamed plans of pictures of 8 MiB and more included, against the plain rows
// built here. The i386 test set runs it once per processor model under qemu-i386 (each model
// takes its own rows, and reports its own cache or none) and natively where the machine runs
// 32-bit programs (there also on whole frames, with REREZEZ_WHOLE_FRAMES set).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host/filter_host.h"
#include "kernels/paths.h"
#include "kernels/plan.h"
#include "kernels/processor.h"
#include "tests/first_difference.h"
#include "tests/fixtures/host/shipped_dll.h"

namespace rerezez::host {
namespace {

using rerezez::testing::FirstDifference;

// The plan depends on the picture's bytes (stride times height), the rows' work on the width: a
// narrow picture with a long stride reaches every plan at little cost under an emulator. Strides
// are whole 64-byte lines (32 pixels), so that streamed passes stream; one case per streamed size
// is also run with a stride one pixel longer, which streamed passes must store the ordinary way.
constexpr int32_t kWidth = 201;
constexpr int32_t kHeight = 300;
constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kPictureSizes[] = {kMiB / 2,  8 * kMiB,  12 * kMiB, 16 * kMiB,
                                     24 * kMiB, 32 * kMiB, 48 * kMiB, 64 * kMiB};

struct Picture {
  int32_t width, height, stride;
};

// The picture of at least `bytes` for the narrow case, its stride whole 64-byte lines.
Picture NarrowPicture(int64_t bytes) {
  const int64_t pixels = (bytes + 6 * kHeight - 1) / (6 * kHeight);
  return {kWidth, kHeight, static_cast<int32_t>((pixels + 31) / 32 * 32)};
}

// Bands of lines that lie within -16384..16383 and lines that do not, so that both narrow and
// wide passes run; cheap to make for large pictures.
std::vector<int16_t> Samples(const Picture& p, uint32_t seed) {
  std::vector<int16_t> samples(size_t{3} * p.stride * p.height);
  uint32_t state = seed;
  for (int32_t y = 0; y < p.height; ++y) {
    const bool narrow = y / 37 % 2 == 0;
    int16_t* line = samples.data() + size_t{3} * p.stride * y;
    for (int32_t i = 0; i < 3 * p.stride; ++i) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      line[i] = narrow ? static_cast<int16_t>(int32_t(state % 32768) - 16384)
                       : static_cast<int16_t>(state);
    }
  }
  return samples;
}

// One call of the DLL's frame callback against the plain rows; returns the faults found.
std::string FilterOnce(const FilterDll& f, int tap, int mmx, const Picture& p, int32_t top,
                       int32_t bottom) {
  std::vector<int16_t> current = Samples(p, 1 + tap), spare = Samples(p, 100 + tap);
  std::vector<int16_t> expected = spare;
  const int32_t reference = SmoothOnPath(
      rerezez::Path::Plain, tap, mmx == 1, reinterpret_cast<PixelYC*>(expected.data()),
      reinterpret_cast<const PixelYC*>(current.data()), p.height, top, bottom, p.stride, p.width);
  if (reference != 0) return "the plain rows refused the call";
  FrameCall call = MakeFrameCall({tap, top, bottom}, {mmx}, current.data(), spare.data(), p.width,
                                 p.height, p.stride);
  const CallReport report = CallFrameCallback(f, &call, {.stackOffset = 4, .dirtyX87 = mmx == 1});
  std::string faults = report.fault;
  if (report.result != 1) faults.append(" result ").append(std::to_string(report.result));
  if (spare != expected) faults.append(" ").append(FirstDifference(spare, expected, p.stride));
  return faults;
}

std::string Describe(int tap, int mmx, const Picture& p, const Plan& plan) {
  char text[160];
  std::snprintf(text, sizeof text, "tap %d mmx %d, %dx%d stride %d (%.1f MiB), plan %s", tap, mmx,
                p.width, p.height, p.stride, double(PictureBytes(p.stride, p.height)) / kMiB,
                PlanName(plan).c_str());
  return text;
}

// Every plan the dispatch picks for a kernel over pictures from half a MiB to 64 MiB, each on the
// smallest of those pictures that gets it (the DLL runs the same dispatch as the kernels here).
TEST(ShippedPlans, EveryPlanTheDispatchPicksFiltersAsThePlainRows) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  std::printf("rows: %s\n", PathName(WidestPath()));
  bool streamed = false;
  for (int tap = 0; tap <= 6; ++tap) {
    std::set<std::string> seen;
    for (const int64_t bytes : kPictureSizes) {
      Picture p = NarrowPicture(bytes);
      const Plan plan = ChosenPlan(tap, p.height, p.stride);
      if (!seen.insert(PlanName(plan)).second) continue;
      std::printf("tap %d: %s from %.1f MiB\n", tap, PlanName(plan).c_str(),
                  double(PictureBytes(p.stride, p.height)) / kMiB);
      const bool streams = plan.stores == Stores::kStreamed;
      streamed |= streams;
      for (int mmx = 0; mmx <= 1; ++mmx) {
        SCOPED_TRACE(Describe(tap, mmx, p, plan));
        EXPECT_EQ(FilterOnce(*f, tap, mmx, p, mmx, 2 * mmx), "");
        if (streams) {
          const Picture misaligned = {p.width, p.height, p.stride + 1};
          SCOPED_TRACE("stride one pixel longer");
          EXPECT_EQ(FilterOnce(*f, tap, mmx, misaligned, 0, 0), "");
        }
      }
    }
  }
  // Pictures of 8 MiB and more are streamed on every processor the plans know: if none was, the
  // sizes above no longer reach the streamed plans.
  EXPECT_TRUE(streamed) << "no picture size reached a streamed plan";
}

// Whole frames of the sizes the editor's users filter, with the plans they get, where the test
// runs at the processor's own speed.
TEST(ShippedPlans, WholeFramesFilterAsThePlainRows) {
  if (std::getenv("REREZEZ_WHOLE_FRAMES") == nullptr)
    GTEST_SKIP() << "whole frames only with REREZEZ_WHOLE_FRAMES (natively, not emulated)";
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  const Picture frames[] = {{720, 480, 720}, {1920, 1080, 1920}, {2560, 2200, 2560}};
  for (const Picture& p : frames)
    for (int mmx = 0; mmx <= 1; ++mmx)
      for (int tap = 0; tap <= 6; ++tap) {
        SCOPED_TRACE(Describe(tap, mmx, p, ChosenPlan(tap, p.height, p.stride)));
        EXPECT_EQ(FilterOnce(*f, tap, mmx, p, 0, 0), "");
      }
}

}  // namespace
}  // namespace rerezez::host
