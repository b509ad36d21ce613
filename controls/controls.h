// The editor's controls as this filter defines them (their ranges and defaults) and the choice of
// one of the fourteen kernels from their values. The plug-in's descriptor is built from these
// constants; the tool, the frei0r effect and the bench choose their kernel here.
#pragma once

#include <cstdint>

#include "kernels/coefficients.h"
#include "kernels/kernels.h"

namespace rerezez {

// The track bars, in the descriptor's order.
enum Track : int { kTapTrack, kTopTrack, kBottomTrack, kTrackCount };

struct TrackRange {
  int32_t minimum, maximum, defaultValue;
};

// "tap": 2 * tap + 3 taps. "上" and "下": lines at the top and the bottom left unfiltered.
inline constexpr TrackRange kTracks[kTrackCount] = {
    {0, kTapPositions - 1, 0},
    {0, 64, 0},
    {0, 64, 0},
};

// The "MMX" check box: 1 the packed kernels, 0 the plain ones.
inline constexpr int32_t kMmxDefault = 1;

// Scalar kernels at 0..6, packed kernels at 7..13, each half by increasing filter length.
inline constexpr int kKernelCount = 2 * kTapPositions;
extern const SmoothKernel KernelTable[kKernelCount];

// Whether a "tap" and an "MMX" value lie within the controls' ranges.
constexpr bool ControlsInRange(int32_t tapIndex, int32_t useMmx) {
  return tapIndex >= kTracks[kTapTrack].minimum && tapIndex <= kTracks[kTapTrack].maximum &&
         (useMmx == 0 || useMmx == 1);
}

// The kernel for a "tap" and an "MMX" value, or nullptr for values outside the ranges.
inline SmoothKernel SelectKernel(int32_t tapIndex, int32_t useMmx) {
  return ControlsInRange(tapIndex, useMmx) ? KernelTable[tapIndex + kTapPositions * useMmx]
                                           : nullptr;
}

}  // namespace rerezez
