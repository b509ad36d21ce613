// The arm64 paths: the plain rows and NEON, which every AArch64 processor has, so the processor is
// never asked.
#include <algorithm>

#include "kernels/arm64/rows.h"
#include "kernels/paths.h"
#include "kernels/processor.h"

namespace rerezez {
namespace {

constexpr Path kNeonPath{1};
constexpr Path kArm64Paths[] = {Path::Plain, kNeonPath};

}  // namespace

constinit const std::span<const Path> kPaths = kArm64Paths;
constinit const Path kWideSamplesPath = kNeonPath;

const char* PathName(Path path) {
  return path == kNeonPath ? "neon" : "plain";
}

Path WidestPath() {
  return kNeonPath;
}

bool PathSpreads(Path, int) {
  return false;
}

// The wrapping Q15 rows add the pairs of narrow lines before they multiply; the 3-tap rows and the
// packed ones have no use for the check (kRowsNeon has none for them).
CallRows RowsOnPath(Path path, int tapIndex, bool packed, bool) {
  CallRows rows;
  if (path == kNeonPath && path <= RowsCap()) {
    rows.fast = (packed ? kRowsNeon.packed : kRowsNeon.scalar)[tapIndex];
    rows.narrow = (packed ? kRowsNeon.packedNarrow : kRowsNeon.scalarNarrow)[tapIndex];
  }
  return rows;
}

CallRows ChooseRows(int tapIndex, bool packed, bool askCache) {
  return RowsOnPath(ChosenPath(WidestPath()), tapIndex, packed, askCache);
}

// The plans never depend on the cache size (plan.cpp).
uint64_t LastLevelCacheBytes() {
  return kCacheNotKnown;
}

// The vector registers are not shared with any other unit, and nothing is streamed past the
// caches (neon.cpp): nothing to leave behind.
void EndPackedKernel(const CallRows&) {}
void EndStreamedStores(const CallRows&) {}

}  // namespace rerezez
