// How a kernel call is run for speed, never what it computes: every plan gives the same samples.
// The dispatch chooses one per call from the kernel, the picture's size and what the processor
// reports; the bench runs every plan the rows can run beside the chosen one.
#pragma once

#include <cstdint>
#include <string>

namespace rerezez {

// How the fast rows write a picture: ordinary stores; ordinary stores with the output lines asked
// into the cache a few steps ahead (the stores then find their lines there instead of each
// waiting for one); streaming stores, which go straight to memory without reading the
// destination first or pushing the source lines out of the caches.
enum class Stores : uint8_t { kCached, kFetchedAhead, kStreamed };

struct Plan {
  Stores stores = Stores::kCached;
  // Filtered lines computed side by side in one pass (1, 4 or 8): neighbouring lines read mostly
  // the same source lines, which are then fetched once for all of them. Rows that cannot hold
  // that many lines' sums take the pass in parts.
  int32_t lines = 1;
  // Narrow passes (see Pass) computed as plain weighted sums, each pair of source lines
  // interleaved once for every output line, where the rows can; else folded like the others.
  bool spread = false;
  // The source lines new to a pass asked into the cache a few steps ahead of it.
  bool fetchSource = false;
};

// The lines per pass a plan may ask for.
constexpr int32_t kPlanLines[] = {1, 4, 8};

// A last-level cache size the processor did not report.
constexpr uint64_t kCacheNotKnown = 0;

// Whether the plan for a picture of `bytes` depends on the last-level cache size: the dispatch
// asks the processor only then (under some hypervisors every question traps).
bool PlanAsksCache(int64_t bytes);

// The plan for the kernel of `tapIndex` on pictures of `bytes` each, given the last-level cache
// size or kCacheNotKnown. These two are each processor family's tuning, in its folder's plan.cpp.
Plan ChoosePlan(int tapIndex, int64_t bytes, uint64_t lastLevelCacheBytes);

// Every plan that runs differently for the kernel of `tapIndex` on rows that do or do not spread
// narrow passes (single lines are never streamed), in a fixed order; returns how many it wrote to
// `plans` (at most kMostPlans).
constexpr int kMostPlans = 28;
int EveryPlan(int tapIndex, bool rowsSpread, Plan* plans);

const char* StoresName(Stores stores);  // "cached", "ahead", "streamed"

// "cached-8-spread-fetch" and the like: the store mode, the lines per pass, whether spread,
// whether the source lines are fetched ahead.
inline std::string PlanName(const Plan& plan) {
  return std::string(StoresName(plan.stores)) + "-" + std::to_string(plan.lines) +
         (plan.spread ? "-spread" : "") + (plan.fetchSource ? "-fetch" : "");
}

}  // namespace rerezez
