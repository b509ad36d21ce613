#include "kernels/plan.h"

#include <initializer_list>

#include "kernels/coefficients.h"

namespace rerezez {
namespace {

// Pictures below this size are never streamed nor fetched ahead: they stay in the caches.
constexpr int64_t kLargePicture = int64_t{8} << 20;

// Streaming pays where the pictures come from and go to memory and the filter is short. Its steps
// are short and its time is the memory's, which streaming stores cut on the write side (no line
// read before it is written); a long filter's steps are long, and each streamed line's partly
// written buffer waits for them. Measured on an AMD family 26 virtual machine whose cache leaves
// answer zeros, 1920x1080 and 3840x2160, ms per frame of the streamed against the cached plan:
// Smooth7Mmx 0.56 against 0.60 and 2.29 against 3.02; Smooth11 0.69 against 0.66 and 3.14 against
// 3.22; Smooth13 0.81 against 0.69 and 3.51 against 3.22; Smooth15Mmx 0.88 against 0.71 and 3.97
// against 3.26. On a Xeon with a large L3 that it reports, Smooth15Mmx at 1920x1080 took 1.48 ms
// with ordinary stores and 1.87 with streaming ones.
constexpr int kLongestStreamedReach = 5;

// Where the processor reports its last-level cache, pictures are streamed from a sixteenth of it
// up: below that a large last-level cache (shared with other cores and their work) keeps both
// pictures, and ordinary stores, which end there, are faster than stores that go all the way to
// memory (measured on the Xeon above). Where it does not, every large picture of a short filter
// is streamed (as on the AMD machine above: its pictures of 12 MiB and more were).
constexpr uint64_t kStreamingCacheShare = 16;

Stores StoresFor(int tapIndex, int64_t bytes, uint64_t lastLevelCacheBytes) {
  if (bytes < kLargePicture) return Stores::kCached;
  const bool known = lastLevelCacheBytes != kCacheNotKnown;
  if (Reach(tapIndex) <= kLongestStreamedReach &&
      (!known || static_cast<uint64_t>(bytes) >= lastLevelCacheBytes / kStreamingCacheShare))
    return Stores::kStreamed;
  // The output lines asked into the cache ahead of the stores gained up to 10 % on the Xeon; on
  // the AMD machine they lost as often as they gained.
  return known ? Stores::kFetchedAhead : Stores::kCached;
}

}  // namespace

bool PlanAsksCache(int64_t bytes) {
  return bytes >= kLargePicture;
}

Plan ChoosePlan(int tapIndex, int64_t bytes, uint64_t lastLevelCacheBytes) {
  Plan plan;
  plan.stores = StoresFor(tapIndex, bytes, lastLevelCacheBytes);
  const bool streamed = plan.stores == Stores::kStreamed;
  // Source lines fetched ahead of passes that are not streamed were from 8 % faster to 7 % slower
  // on the AMD machine above at 3840x2160, from run to run, and slower at 1920x1080.
  plan.fetchSource = streamed;
  // The 3-tap filter reads so few lines that computing several side by side pays only where its
  // lines come from memory; in the caches single lines run faster.
  if (tapIndex == 0) {
    plan.lines = streamed ? 4 : 1;
    return plan;
  }
  // Streamed passes of eight spread lines keep sixteen lines in flight to and from memory at
  // once. On the Xeon above, where the filter reaches four lines or fewer and the steps are
  // short, that cost more than the longer pass shares; on the AMD machine above the eight lines
  // were faster (Smooth5 at 3840x2160: 2.08 ms against 2.42).
  const bool shortStreamed = streamed && Reach(tapIndex) <= 4;
  plan.lines = shortStreamed && lastLevelCacheBytes != kCacheNotKnown ? 4 : 8;
  plan.spread = true;
  return plan;
}

int EveryPlan(int tapIndex, bool rowsSpread, Plan* plans) {
  int count = 0;
  for (const Stores stores : {Stores::kCached, Stores::kFetchedAhead, Stores::kStreamed})
    for (const bool fetchSource : {false, true})
      for (const int32_t lines : kPlanLines)
        for (const bool spread : {false, true})
          if ((stores != Stores::kStreamed || (lines > 1 && fetchSource)) &&
              (!spread || (lines > 1 && rowsSpread && tapIndex > 0)))
            plans[count++] = {stores, lines, spread, fetchSource};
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
