// The walk over a picture that every kernel shares: which calls are refused, which lines are
// copied, which are filtered, and which source lines a filtered line reads.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"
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

// Whether to write a picture of `bytes` with streaming stores. They pay where the pictures come
// from and go to memory: from 8 MiB up and from a sixteenth of the last-level cache up. Below
// that a large last-level cache (shared with other cores and their work) keeps both pictures,
// and ordinary stores, which end there, are faster than stores that go all the way to memory.
constexpr int64_t kStreamingBytes = int64_t{8} << 20;
constexpr int64_t kStreamingCacheShare = 16;
bool StreamsPicture(int64_t bytes, uint64_t lastLevelCacheBytes);

// How the fast rows write a picture: ordinary stores; ordinary stores with the output lines
// asked into the cache a few steps ahead, for pictures of 8 MiB and more that are not streamed
// (the stores then find their lines there instead of each waiting for one); streaming stores.
enum class Stores { kCached, kFetchedAhead, kStreamed };

// Copies band lines whole and filters every other line with `fast` (may be nullptr, else taking
// whole passes where it can, writing as `stores` says) followed by `plain` for the rest of each
// run. `reach` is the number of lines read above and below. With `narrow` (may be nullptr) each
// source line is checked once, and a pass whose lines are all narrow is marked so.
void WalkFrame(int reach, FastRow fast, PlainRow plain, NarrowCheck narrow, Stores stores,
               PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
               int32_t bottomLines, int32_t stride, int32_t width);

}  // namespace rerezez
