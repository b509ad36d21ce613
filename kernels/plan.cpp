#include "kernels/plan.h"

#include <initializer_list>

#include "kernels/coefficients.h"

namespace rerezez {
namespace {

// Pictures below this size are never streamed nor fetched ahead: they stay in the caches.
constexpr int64_t kLargePicture = int64_t{8} << 20;

// Streaming pays where the pictures come from and go to memory: from a sixteenth of the
// last-level cache up. Below that a large last-level cache (shared with other cores and their
// work) keeps both pictures, and ordinary stores, which end there, are faster than stores that
// go all the way to memory.
constexpr uint64_t kStreamingCacheShare = 16;

}  // namespace

bool PlanAsksCache(int64_t bytes) {
  return bytes >= kLargePicture;
}

Plan ChoosePlan(int tapIndex, int64_t bytes, uint64_t lastLevelCacheBytes) {
  Plan plan;
  if (bytes >= kLargePicture)
    plan.stores = static_cast<uint64_t>(bytes) >= lastLevelCacheBytes / kStreamingCacheShare
                      ? Stores::kStreamed
                      : Stores::kFetchedAhead;
  const bool streamed = plan.stores == Stores::kStreamed;
  // The 3-tap filter reads so few lines that computing several side by side pays only where its
  // lines come from memory; in the caches single lines run faster. Streamed passes of eight
  // spread lines keep sixteen lines in flight to and from memory at once; where the filter
  // reaches few lines, and the steps are short, that costs more than the longer pass shares.
  plan.lines = tapIndex == 0 && !streamed ? 1 : streamed && Reach(tapIndex) <= 4 ? 4 : 8;
  plan.spread = plan.lines > 1 && tapIndex > 0;
  return plan;
}

int EveryPlan(int tapIndex, bool rowsSpread, Plan* plans) {
  int count = 0;
  for (const Stores stores : {Stores::kCached, Stores::kFetchedAhead, Stores::kStreamed})
    for (const int32_t lines : kPlanLines)
      for (const bool spread : {false, true})
        if (!spread || (lines > 1 && rowsSpread && tapIndex > 0))
          plans[count++] = {stores, lines, spread};
  return count;
}

const char* StoresName(Stores stores) {
  switch (stores) {
    case Stores::kFetchedAhead:
      return "ahead";
    case Stores::kStreamed:
      return "streamed";
    case Stores::kCached:
      break;
  }
  return "cached";
}

}  // namespace rerezez
