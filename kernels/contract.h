// The walk over a picture that every kernel shares: which calls are refused, which lines are
// copied, which are filtered, and which source lines a filtered line reads.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/rows.h"

namespace rerezez {

// Result of a kernel that refused its arguments; no kernel writes anything before refusing.
constexpr int32_t kRefused = 1;

// Whether a call may go ahead. A call that touches no memory (height <= 0, or no band and no
// sample to filter) always may. Otherwise both images must be present, apart, no larger than
// 2 GiB, with 0 <= stride and width <= stride.
bool CallIsSound(const PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                 int32_t bottomLines, int32_t stride, int32_t width);

// Copies band lines whole and filters every other line with `fast` (may be nullptr) followed by
// `plain` for the rest of the run. `reach` is the number of lines read above and below.
void WalkFrame(int reach, FastRow fast, PlainRow plain, PixelYC* dst, const PixelYC* src,
               int32_t height, int32_t topLines, int32_t bottomLines, int32_t stride,
               int32_t width);

}  // namespace rerezez
