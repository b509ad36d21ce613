// What the walk asks of the processor-specific code for each call (kernels/x86/ on x86; a folder
// for another processor family implements the same two functions). Asked afresh on every call:
// the plug-in keeps no state.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/rows.h"

namespace rerezez {

// The size of the last-level cache where none of the processor's answers gives it, and the size
// the walk then assumes in choosing its stores: a chosen default, the L3 that a core complex of
// recent processors shares. Any size up to 16 times the streaming threshold gives the same choice,
// every picture from 8 MiB up streamed.
constexpr uint64_t kCacheNotKnown = 0;
constexpr uint64_t kAssumedLastLevelCacheBytes = uint64_t{32} << 20;
constexpr uint64_t CacheForStores(uint64_t reported) {
  return reported != kCacheNotKnown ? reported : kAssumedLastLevelCacheBytes;
}

// The rows one call runs with, and what the processor said that the walk needs.
struct CallRows {
  FastRow fast = nullptr;        // nullptr: the plain rows alone
  NarrowCheck narrow = nullptr;  // see WalkFrame
  // The last-level cache in bytes, asked only for pictures that may be streamed.
  uint64_t lastLevelCacheBytes = kCacheNotKnown;
  // The processor has registers that a packed kernel must leave empty for its caller.
  bool packedRegisters = false;
};

// Asks the processor, once, and chooses the widest rows it offers for the kernel of `tapIndex`
// (0..6), packed or plain; with `mayStream`, also asks for the cache size.
CallRows ChooseRows(int tapIndex, bool packed, bool mayStream);

// Leaves the processor's packed registers as the caller's floating-point code expects them.
void EndPackedKernel(const CallRows& rows);

// Whether a picture of this geometry is large enough that its stores may be streamed.
bool MayStream(int32_t stride, int32_t height);

// Runs the kernel of `tapIndex` with `rows` over the picture; refuses unsound calls with a
// nonzero result, before writing anything.
int32_t RunKernel(const CallRows& rows, int tapIndex, bool packed, PixelYC* dst, const PixelYC* src,
                  int32_t height, int32_t topLines, int32_t bottomLines, int32_t stride,
                  int32_t width);

}  // namespace rerezez
