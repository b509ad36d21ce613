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
// (32 MiB of L3), ms per frame: Smooth15Mmx at 1920x1080 (12 MiB pictures) 0.63 streamed against
// 0.70 with ordinary stores and the output lines fetched ahead, at 3840x2160 2.95 against 3.37;
// Smooth7Mmx at 1920x1080 0.38 and 0.35 in streamed passes of eight lines, 0.46 and 0.39 of four
// (two runs); Smooth3 there 0.32 and 0.31 in passes of four, 0.34 and 0.35 of eight.
constexpr uint64_t kMemoryCacheShare = 4;
static_assert(kAssumedCacheBytes / kMemoryCacheShare <= kLargePicture,
              "where the cache is not reported, every large picture runs as from memory");

// Of pictures from memory, the source lines are fetched ahead by the 3-tap filter, whose steps
// are too short for the processor to ask for them in time, and by the filters reaching two or
// three lines where the two pictures are larger than the cache (on AMD family 26 model 2: 3 taps
// at 3840x2160 1.78 with the source fetched ahead, 2.20 without; 5 taps 1.85 and 2.14 there, but
// 0.41 and 0.34 at 1920x1080, whose pictures the 32 MiB L3 still holds in part).
constexpr int kLongestFetchingReach = 3;

Plan PlanFromMemory(int tapIndex, int64_t bytes, uint64_t cacheBytes) {
  Plan plan;
  plan.stores = Stores::kStreamed;
  plan.lines = tapIndex == 0 ? 4 : kPassLines;
  plan.fetchSource = tapIndex == 0 || (Reach(tapIndex) <= kLongestFetchingReach &&
                                       2 * static_cast<uint64_t>(bytes) >= cacheBytes);
  return plan;
}

// Pictures the cache can hold: streaming pays where the filter is short. Its steps are short and
// its time is the memory's, which streaming stores cut on the write side (no line read before it
// is written); a long filter's steps are long, and its arithmetic, not the memory, sets the pace.
// On a Xeon with a large L3 that it reports, Smooth15Mmx at 1920x1080 took 1.48 ms with ordinary
// stores and 1.87 with streaming ones.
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
                    // The output lines asked into the cache ahead of the stores gained up to 10 %
                    // on the Xeon.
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
    // side by side costs more than it shares (5-20 % on the Xeon above).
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
