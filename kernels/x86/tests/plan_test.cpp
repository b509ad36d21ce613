// The x86 plans on the processors the bench measured, so that tuning for one processor does not
// move another's unseen: on AMD family 26 model 2 the plans its sweep put fastest or within the
// run's noise of the fastest; on the Xeon the plans it was tuned with (at 3840x2160 its short
// filters' plans came within 1.12x of the fastest).
#include "kernels/plan.h"

#include <gtest/gtest.h>

#include <array>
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
    {"AMD family 26 model 2", 32 * kMiB, 6, kUhd, "streamed-8-spread-fetch"},
    {"AMD family 26 model 2", kCacheNotKnown, 0, kUhd, "streamed-4-fetch"},
    {"AMD family 26 model 2", kCacheNotKnown, 2, kHd, "streamed-8-spread"},
    {"AMD family 26 model 2", kCacheNotKnown, 6, kUhd, "streamed-8-spread-fetch"},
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

// Every filter length on each side of each rule's bound: the large picture (8 MiB), a sixteenth
// of the cache (streamed in it from there, where the filter reaches five lines or fewer), a
// quarter (from memory from there), and half (where every filter fetches the source ahead). The
// plans do not depend on the arithmetic: plain and packed kernels of one length share theirs. The
// plans for tap indices 0..6.
using Plans = std::array<const char*, 7>;
constexpr Plans kSmall = {"cached-1",        "cached-8-spread", "cached-8-spread",
                          "cached-8-spread", "cached-8-spread", "cached-8-spread",
                          "cached-8-spread"};
constexpr Plans kAhead = {"ahead-1",        "ahead-8-spread", "ahead-8-spread", "ahead-8-spread",
                          "ahead-8-spread", "ahead-8-spread", "ahead-8-spread"};
constexpr Plans kStreamedInCache = {"streamed-4-fetch",        "streamed-4-spread-fetch",
                                    "streamed-4-spread-fetch", "streamed-4-spread-fetch",
                                    "streamed-8-spread-fetch", "ahead-8-spread",
                                    "ahead-8-spread"};
constexpr Plans kFromMemory = {"streamed-4-fetch",  "streamed-8-spread", "streamed-8-spread",
                               "streamed-8-spread", "streamed-8-spread", "streamed-8-spread",
                               "streamed-8-spread"};
constexpr Plans kFromMemoryFetched = {"streamed-4-fetch",        "streamed-8-spread-fetch",
                                      "streamed-8-spread-fetch", "streamed-8-spread-fetch",
                                      "streamed-8-spread-fetch", "streamed-8-spread-fetch",
                                      "streamed-8-spread-fetch"};

struct Bound {
  const char* rule;
  uint64_t cache;
  int64_t bytes;
  const Plans& plans;
};

constexpr int64_t kMiBytes = int64_t{1} << 20;

const Bound kBounds[] = {
    // 480 MiB of cache: its sixteenth, 30 MiB, and its quarter, 120 MiB, lie above 8 MiB.
    {"below the large picture", 480 * kMiB, 8 * kMiBytes - 1, kSmall},
    {"the large picture, below a sixteenth", 480 * kMiB, 8 * kMiBytes, kAhead},
    {"just below a sixteenth", 480 * kMiB, 30 * kMiBytes - 1, kAhead},
    {"a sixteenth", 480 * kMiB, 30 * kMiBytes, kStreamedInCache},
    {"just below a quarter", 480 * kMiB, 120 * kMiBytes - 1, kStreamedInCache},
    {"a quarter", 480 * kMiB, 120 * kMiBytes, kFromMemory},
    {"just below half", 480 * kMiB, 240 * kMiBytes - 1, kFromMemory},
    {"half", 480 * kMiB, 240 * kMiBytes, kFromMemoryFetched},
    // 64 MiB: a sixteenth below the large picture, which is then streamed in the cache.
    {"the large picture, above a sixteenth", 64 * kMiB, 8 * kMiBytes, kStreamedInCache},
    {"just below a quarter", 64 * kMiB, 16 * kMiBytes - 1, kStreamedInCache},
    {"a quarter", 64 * kMiB, 16 * kMiBytes, kFromMemory},
    {"just below half", 64 * kMiB, 32 * kMiBytes - 1, kFromMemory},
    {"half", 64 * kMiB, 32 * kMiBytes, kFromMemoryFetched},
    // Not reported, taken as 32 MiB: its quarter is the large picture itself.
    {"below the large picture", kCacheNotKnown, 8 * kMiBytes - 1, kSmall},
    {"the large picture, a quarter", kCacheNotKnown, 8 * kMiBytes, kFromMemory},
    {"just below half", kCacheNotKnown, 16 * kMiBytes - 1, kFromMemory},
    {"half", kCacheNotKnown, 16 * kMiBytes, kFromMemoryFetched},
    {"half of a reported 32 MiB", 32 * kMiB, 16 * kMiBytes, kFromMemoryFetched},
};

TEST(Plans, EveryFilterLengthOnEachSideOfEachBound) {
  for (const Bound& b : kBounds)
    for (int tapIndex = 0; tapIndex < static_cast<int>(b.plans.size()); ++tapIndex) {
      EXPECT_EQ(PlanName(ChoosePlan(tapIndex, b.bytes, b.cache)), b.plans[tapIndex])
          << b.rule << ": " << b.cache / kMiB << " MiB of cache (0: not reported), " << b.bytes
          << " bytes, Smooth" << 2 * tapIndex + 3;
    }
}

TEST(Plans, OnlyLargePicturesAskTheCache) {
  EXPECT_FALSE(PlanAsksCache(8 * kMiBytes - 1));
  EXPECT_TRUE(PlanAsksCache(8 * kMiBytes));
}

}  // namespace
}  // namespace rerezez::testing
