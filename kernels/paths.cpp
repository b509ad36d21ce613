#include "kernels/paths.h"

#include <algorithm>

#include "kernels/processor.h"

namespace rerezez {

// Every path the processor offers comes with all narrower ones, so the widest allowed is the
// narrower of the two.
bool PathAvailable(Path path) {
  return path <= BestPath();
}

Path ChosenPath(Path widest) {
  return std::min(widest, RowsCap());
}

Path BestPath() {
  return ChosenPath(WidestPath());
}

// The cache is asked about only where the plan depends on it.
Plan ChosenPlan(int tapIndex, int32_t height, int32_t stride) {
  const int64_t bytes = PictureBytes(stride, height);
  return ChoosePlan(tapIndex, bytes, PlanAsksCache(bytes) ? LastLevelCacheBytes() : kCacheNotKnown);
}

int32_t SmoothWithPlan(Path path, const Plan& plan, int tapIndex, bool packed, PixelYC* dst,
                       const PixelYC* src, int32_t height, int32_t topLines, int32_t bottomLines,
                       int32_t stride, int32_t width) {
  return RunKernel(RowsOnPath(path, tapIndex, packed, false), plan, tapIndex, packed, dst, src,
                   height, topLines, bottomLines, stride, width);
}

// The processor is asked once, as by the exported kernels: the rows' questions and, where the
// plan depends on it, the cache size.
int32_t SmoothOnPath(Path path, int tapIndex, bool packed, PixelYC* dst, const PixelYC* src,
                     int32_t height, int32_t topLines, int32_t bottomLines, int32_t stride,
                     int32_t width) {
  const int64_t bytes = PictureBytes(stride, height);
  const CallRows rows = RowsOnPath(path, tapIndex, packed, PlanAsksCache(bytes));
  return RunKernel(rows, ChoosePlan(tapIndex, bytes, rows.lastLevelCacheBytes), tapIndex, packed,
                   dst, src, height, topLines, bottomLines, stride, width);
}

}  // namespace rerezez
