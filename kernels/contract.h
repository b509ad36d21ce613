// The walk over a picture that every kernel shares: which calls are refused, which lines are
// copied, which are filtered, and which source lines a filtered line reads.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/plan.h"
#include "kernels/rows.h"

namespace rerezez {

// Result of a kernel that refused its arguments; no kernel writes anything before refusing.
constexpr int32_t kRefused = 1;

// Whether a call reads or writes any sample: some line to copy or filter.
bool TouchesMemory(int32_t height, int32_t topLines, int32_t bottomLines, int32_t width);

// Whether a call may go ahead. A call that touches no memory (height <= 0, or no band and no
// sample to filter) always may. Otherwise both images must be present, apart, no larger than
// 2 GiB, with 0 <= stride and width <= stride.
bool CallIsSound(const PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                 int32_t bottomLines, int32_t stride, int32_t width);

// Copies band lines whole and filters every other line with `fast` (may be nullptr, else taking
// passes of the plan's lines where they fit, run as the plan says) followed by `plain` for the
// rest of each run. `reach` is the number of lines read above and below. `narrow` (may be
// nullptr) goes to the rows' NarrowPasses, which mark the passes whose lines are all narrow.
void WalkFrame(int reach, FastRow fast, PlainRow plain, NarrowCheck narrow, const Plan& plan,
               PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
               int32_t bottomLines, int32_t stride, int32_t width);

}  // namespace rerezez
