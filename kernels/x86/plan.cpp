// The plans on x86 processors, tuned on the Xeon and the AMD family 26 machine named below.
#include "kernels/plan.h"

#include "kernels/coefficients.h"
#include "kernels/rows.h"

namespace rerezez {
namespace {

// Pictures below this size are never streamed nor fetched ahead: they stay in the caches.
constexpr int64_t kLargePicture = int64_t{8} << 20;

// Where the processor reports its last-level cache: streaming pays where the pictures come from
// and go to memory and the filter is short. Its steps are short and its time is the memory's,
// which streaming stores cut on the write side (no line read before it is written); a long
// filter's steps are long, and its arithmetic, not the memory, sets the pace. On a Xeon with a
// large L3 that it reports, Smooth15Mmx at 1920x1080 took 1.48 ms with ordinary stores and 1.87
// with streaming ones.
constexpr int kLongestStreamedReach = 5;

// There, pictures are streamed from a sixteenth of the last-level cache up: below that a large
// last-level cache (shared with other cores and their work) keeps both pictures, and ordinary
// stores, which end there, are faster than stores that go all the way to memory (measured on the
// Xeon above).
constexpr uint64_t kStreamingCacheShare = 16;

// Where the processor does not report its cache (a hypervisor that answers the cache leaves with
// zeros), every large picture is streamed in passes of eight lines, narrow passes spread. The
// source lines are fetched ahead by the 3-tap filter, whose steps are too short for the processor
// to ask for them in time, and by the filters reaching two or three lines where the pictures are
// too large for the caches seen on such machines (32 MiB of L3) to hold both. Measured on such an
// AMD family 26 virtual machine, ms per frame: 15 taps at 3840x2160 3.24 streamed, 3.58 with
// ordinary stores, 3.67 streamed in passes of four lines, 3.34 with the source fetched ahead; at
// 1920x1080 0.75 streamed, 0.87 with ordinary stores, 0.74 in passes of four lines; 3 taps at
// 3840x2160 1.78 with the source fetched ahead, 2.20 without; 5 taps 1.85 and 2.14 there, but
// 0.41 and 0.34 at 1920x1080, in the L3.
constexpr int kLongestFetchingReach = 3;
constexpr int64_t kPictureBeyondCaches = int64_t{16} << 20;

Plan PlanWithoutCacheSize(int tapIndex, int64_t bytes) {
  Plan plan;
  plan.stores = Stores::kStreamed;
  plan.lines = kPassLines;
  plan.spread = tapIndex > 0;
  plan.fetchSource =
      tapIndex == 0 || (Reach(tapIndex) <= kLongestFetchingReach && bytes >= kPictureBeyondCaches);
  return plan;
}

Stores StoresFor(int tapIndex, int64_t bytes, uint64_t lastLevelCacheBytes) {
  if (Reach(tapIndex) <= kLongestStreamedReach &&
      static_cast<uint64_t>(bytes) >= lastLevelCacheBytes / kStreamingCacheShare)
    return Stores::kStreamed;
  // The output lines asked into the cache ahead of the stores gained up to 10 % on the Xeon.
  return Stores::kFetchedAhead;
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
    plan.spread = tapIndex > 0;
    return plan;
  }
  if (lastLevelCacheBytes == kCacheNotKnown) return PlanWithoutCacheSize(tapIndex, bytes);
  plan.stores = StoresFor(tapIndex, bytes, lastLevelCacheBytes);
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
  plan.spread = tapIndex > 0;
  return plan;
}

}  // namespace rerezez
