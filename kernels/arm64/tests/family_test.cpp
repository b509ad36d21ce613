// The arm64 family's own choices: the rows REREZEZ_CPU allows (plain or NEON, the processor never
// asked) and the plans, which depend on the filter length alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernels/arm64/rows.h"
#include "kernels/environment.h"
#include "kernels/paths.h"
#include "kernels/plan.h"
#include "kernels/processor.h"
#include "kernels/rows.h"

namespace rerezez::testing {
namespace {

constexpr Path kNeon{1};

// REREZEZ_CPU names "plain" or "neon"; another family's rows or another spelling are no rows
// here and leave every row allowed.
TEST(RowsCap, LowersToPlainOrNeonAndNamesWhatIsWrongOtherwise) {
  ASSERT_EQ(kPaths.size(), 2u);
  EXPECT_EQ(kPaths.back(), kNeon);
  EXPECT_STREQ(PathName(kNeon), "neon");
  EXPECT_EQ(WidestPath(), kNeon);
  const struct {
    const char* value;
    Path cap;
    const char* problem;
  } cases[] = {
      {nullptr, kNeon, ""},
      {"", kNeon, ""},
      {"plain", Path::Plain, ""},
      {"neon", kNeon, ""},
      {"NEON", kNeon, "REREZEZ_CPU=NEON: no such rows; the rows are plain, neon"},
      {"sse2", kNeon, "REREZEZ_CPU=sse2: no such rows; the rows are plain, neon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    EXPECT_EQ(RowsCapFrom(c.value), c.cap);
    EXPECT_EQ(RowsCapProblem(c.value, WidestPath()), c.problem);
  }
}

// The kernels run the NEON rows unless REREZEZ_CPU lowers them to the plain ones (the test runs
// once with the variable unset and once per capped value in kernels.cmake); the Q15 rows that
// wrap have the narrow check, the 3-tap and the packed ones none. Asked for NEON by name, the
// rows are still those the cap allows.
TEST(RowsCap, TheKernelsRunTheRowsItAllows) {
  const char* value = std::getenv(kRowsCapVariable);
  const bool neon = RowsCapFrom(value) == kNeon;
  EXPECT_EQ(BestPath(), neon ? kNeon : Path::Plain) << (value ? value : "unset");
  for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
    for (const bool packed : {false, true}) {
      SCOPED_TRACE("tap " + std::to_string(tapIndex) + (packed ? " packed" : ""));
      for (const bool askCache : {false, true}) {
        const CallRows rows = ChooseRows(tapIndex, packed, askCache);
        EXPECT_EQ(rows.fast,
                  neon ? (packed ? kRowsNeon.packed : kRowsNeon.scalar)[tapIndex] : nullptr);
        EXPECT_EQ(rows.narrow,
                  neon && !packed && tapIndex > 0 ? kRowsNeon.scalarNarrow[tapIndex] : nullptr);
        EXPECT_EQ(rows.lastLevelCacheBytes, kCacheNotKnown);
      }
      EXPECT_EQ(RowsOnPath(kNeon, tapIndex, packed, false).fast,
                ChooseRows(tapIndex, packed, false).fast);
      EXPECT_EQ(RowsOnPath(Path::Plain, tapIndex, packed, false).fast, nullptr);
    }
}

// Every picture, whatever its size and whatever cache is reported, runs with ordinary stores in
// passes of eight lines, single lines for the 3-tap filter; nothing is spread (no arm64 rows
// spread) and the cache is never asked.
TEST(Plans, EveryFilterLengthAndSizeRunsInTheCaches) {
  constexpr int64_t kMiB = int64_t{1} << 20;
  const int64_t sizes[] = {6, 8 * kMiB - 1, 8 * kMiB, 48 * kMiB, int64_t{4} << 30};
  const uint64_t caches[] = {kCacheNotKnown, 1 << 20, uint64_t{32} << 20, uint64_t{1} << 40};
  EXPECT_EQ(LastLevelCacheBytes(), kCacheNotKnown);
  for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
    EXPECT_FALSE(PathSpreads(kNeon, tapIndex)) << tapIndex;
  for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
    for (const int64_t bytes : sizes) {
      EXPECT_FALSE(PlanAsksCache(bytes)) << bytes;
      for (const uint64_t cache : caches)
        EXPECT_EQ(PlanName(ChoosePlan(tapIndex, bytes, cache)),
                  tapIndex == 0 ? "cached-1" : "cached-8")
            << "Smooth" << 2 * tapIndex + 3 << ", " << bytes << " bytes, cache " << cache;
    }
}

}  // namespace
}  // namespace rerezez::testing
