// The plans on x86 processors, tuned on the Xeon and the AMD family 26 machines named below.
#include "kernels/plan.h"

#include "kernels/coefficients.h"
#include "kernels/rows.h"

namespace rerezez {
namespace {

// Pictures below this size are never streamed nor fetched ahead: they stay in the caches.
constexpr int64_t kLargePicture = int64_t{8} << 20;

// The last-level cache taken where the processor does not report one (a hypervisor that answers
// the cache leaves with zeros): the AMD family 26 virtual machines seen doing so have 32 MiB.
constexpr uint64_t kAssumedCacheBytes = uint64_t{32} << 20;

// Pictures from a quarter of the last-level cache up come from memory and go to it: the two of
// them fill half of a cache that other cores and the rest of the caller's work share. There every
// filter streams them, narrow passes spread, in passes of eight lines, but the 3-tap filter in
// passes of four: it shares too few source lines for eight streamed lines in flight to pay. The
// Xeon's 480 MiB keeps even 3840x2160 pictures below a quarter. Measured on AMD family 26 model 2
// (32 MiB of L3): docs/performance.md, as every choice below.
constexpr uint64_t kMemoryCacheShare = 4;
static_assert(kAssumedCacheBytes / kMemoryCacheShare <= kLargePicture,
              "where the cache is not reported, every large picture runs as from memory");

// Of pictures from memory, the source lines are fetched ahead by the 3-tap filter, whose steps
// are too short for the processor to ask for them in time, and by every filter where the two
// pictures are larger than the cache (at 1920x1080, whose pictures the 32 MiB L3 of AMD family 26
// model 2 still holds in part, fetching cost more than it saved).
Plan PlanFromMemory(int tapIndex, int64_t bytes, uint64_t cacheBytes) {
  Plan plan;
  plan.stores = Stores::kStreamed;
  plan.lines = tapIndex == 0 ? 4 : kPassLines;
  plan.fetchSource = tapIndex == 0 || 2 * static_cast<uint64_t>(bytes) >= cacheBytes;
  return plan;
}

// Pictures the cache can hold: streaming pays where the filter is short. Its steps are short and
// its time is the memory's, which streaming stores cut on the write side (no line read before it
// is written); a long filter's steps are long, and its arithmetic, not the memory, sets the pace.
// Measured on a Xeon with a large L3 that it reports.
constexpr int kLongestStreamedReach = 5;

// There, pictures are streamed from a sixteenth of the last-level cache up: below that the cache
// keeps both pictures, and ordinary stores, which end there, are faster than stores that go all
// the way to memory (measured on the Xeon above).
constexpr uint64_t kStreamingCacheShare = 16;

Plan PlanInCache(int tapIndex, int64_t bytes, uint64_t cacheBytes) {
  Plan plan;
  plan.stores = Reach(tapIndex) <= kLongestStreamedReach &&
                        static_cast<uint64_t>(bytes) >= cacheBytes / kStreamingCacheShare
                    ? Stores::kStreamed
                    // The output lines asked into the cache ahead of the stores gained on the
                    // Xeon.
                    : Stores::kFetchedAhead;
  const bool streamed = plan.stores == Stores::kStreamed;
  plan.fetchSource = streamed;
  // Streamed passes of eight lines keep sixteen lines in flight to and from memory at once. On
  // the Xeon above, where the filter reaches four lines or fewer and the steps are short, that
  // cost more than the longer pass shares; 3 taps not streamed stay single lines, as in the
  // caches.
  if (tapIndex == 0)
    plan.lines = streamed ? 4 : 1;
  else
    plan.lines = streamed && Reach(tapIndex) <= 4 ? 4 : kPassLines;
  return plan;
}

}  // namespace

bool PlanAsksCache(int64_t bytes) {
  return bytes >= kLargePicture;
}

Plan ChoosePlan(int tapIndex, int64_t bytes, uint64_t lastLevelCacheBytes) {
  Plan plan;
  if (bytes < kLargePicture) {
    // In the caches: ordinary stores; the 3-tap filter reads so few lines that computing several
    // side by side costs more than it shares (on the Xeon above).
    plan.lines = tapIndex == 0 ? 1 : kPassLines;
  } else {
    const uint64_t cacheBytes =
        lastLevelCacheBytes == kCacheNotKnown ? kAssumedCacheBytes : lastLevelCacheBytes;
    plan = static_cast<uint64_t>(bytes) >= cacheBytes / kMemoryCacheShare
               ? PlanFromMemory(tapIndex, bytes, cacheBytes)
               : PlanInCache(tapIndex, bytes, cacheBytes);
  }
  // Narrow passes are spread wherever the rows can, in every filter with weighted sums.
  plan.spread = tapIndex > 0;
  return plan;
}

}  // namespace rerezez
