// The x86 plans on the processors the bench measured, so that tuning for one processor does not
// move another's unseen: on AMD family 26 model 2 the plans its sweep put fastest or within the
// run's noise of the fastest; on the Xeon the plans it was tuned with (at 3840x2160 its short
// filters' plans came within 1.12x of the fastest).
#include "kernels/plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace rerezez::testing {
namespace {

constexpr int64_t kHd = int64_t{6} * 1920 * 1080;   // 12 MiB
constexpr int64_t kUhd = int64_t{6} * 3840 * 2160;  // 47 MiB
constexpr uint64_t kMiB = uint64_t{1} << 20;

struct MeasuredPlan {
  const char* processor;
  uint64_t cache;  // the last-level cache size it reports
  int tapIndex;
  int64_t bytes;
  const char* plan;
};

const MeasuredPlan kMeasured[] = {
    // AMD family 26 model 2, 32 MiB of L3 reported, or not reported at all (taken as 32 MiB):
    // both pictures from memory, streamed in passes of eight lines, of four for 3 taps.
    {"AMD family 26 model 2", 32 * kMiB, 0, kHd, "streamed-4-fetch"},
    {"AMD family 26 model 2", 32 * kMiB, 2, kHd, "streamed-8-spread"},
    {"AMD family 26 model 2", 32 * kMiB, 2, kUhd, "streamed-8-spread-fetch"},
    {"AMD family 26 model 2", 32 * kMiB, 6, kHd, "streamed-8-spread"},
    {"AMD family 26 model 2", 32 * kMiB, 6, kUhd, "streamed-8-spread"},
    {"AMD family 26 model 2", kCacheNotKnown, 0, kUhd, "streamed-4-fetch"},
    {"AMD family 26 model 2", kCacheNotKnown, 2, kHd, "streamed-8-spread"},
    {"AMD family 26 model 2", kCacheNotKnown, 6, kUhd, "streamed-8-spread"},
    // The Xeon (family 6 model 167), 480 MiB of L3: a 1920x1080 pair stays in it; the short
    // filters stream 3840x2160 in passes of four lines, the long ones keep ordinary stores.
    {"Xeon family 6 model 167", 480 * kMiB, 0, kHd, "ahead-1"},
    {"Xeon family 6 model 167", 480 * kMiB, 6, kHd, "ahead-8-spread"},
    {"Xeon family 6 model 167", 480 * kMiB, 2, kUhd, "streamed-4-spread-fetch"},
    {"Xeon family 6 model 167", 480 * kMiB, 6, kUhd, "ahead-8-spread"},
};

TEST(Plans, TheMeasuredProcessorsKeepTheirPlans) {
  for (const MeasuredPlan& m : kMeasured)
    EXPECT_EQ(PlanName(ChoosePlan(m.tapIndex, m.bytes, m.cache)), m.plan)
        << m.processor << ", Smooth" << 2 * m.tapIndex + 3 << ", " << m.bytes << " bytes";
}

}  // namespace
}  // namespace rerezez::testing
