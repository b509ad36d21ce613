// What the walk and the paths ask of the processor family's folder (kernels/x86/, kernels/arm64/),
// which implements every function declared here but RunKernel, besides those of kernels/paths.h
// and the plan tuning of kernels/plan.h. In the DLL, which keeps no state, the processor is asked
// afresh on every call; in the library once per process.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/paths.h"
#include "kernels/plan.h"
#include "kernels/rows.h"

namespace rerezez {

// The rows one call runs with, and what the processor said that the walk needs.
struct CallRows {
  FastRow fast = nullptr;        // nullptr: the plain rows alone
  NarrowCheck narrow = nullptr;  // see NarrowPasses (kernels/rows.h)
  // The last-level cache in bytes, asked only where the plan depends on it.
  uint64_t lastLevelCacheBytes = kCacheNotKnown;
  // The processor has registers that a packed kernel must leave empty for its caller.
  bool packedRegisters = false;
};

// Takes the processor's reading (in the DLL it asks, once per call, and with `askCache` also for
// the cache size) and chooses the widest rows it offers for the kernel of `tapIndex` (0..6),
// packed or plain.
CallRows ChooseRows(int tapIndex, bool packed, bool askCache);

// The same for the rows of `path` where the processor offers them and RowsCap allows them, else
// the plain rows alone.
CallRows RowsOnPath(Path path, int tapIndex, bool packed, bool askCache);

// The processor's last-level cache size; kCacheNotKnown where it does not tell.
uint64_t LastLevelCacheBytes();

// Leaves the processor's packed registers as the caller's floating-point code expects them.
void EndPackedKernel(const CallRows& rows);

// Makes the streamed stores of a call that ran `rows` as a streamed plan visible to whoever reads
// the picture next, before the call returns (the rows do not wait for them pass by pass).
void EndStreamedStores(const CallRows& rows);

// The bytes of each picture of a call: what its plan is chosen for.
constexpr int64_t PictureBytes(int32_t stride, int32_t height) {
  return int64_t{6} * stride * height;
}

// Runs the kernel of `tapIndex` with `rows` over the picture as `plan` says; refuses unsound
// calls with a nonzero result, before writing anything.
int32_t RunKernel(const CallRows& rows, const Plan& plan, int tapIndex, bool packed, PixelYC* dst,
                  const PixelYC* src, int32_t height, int32_t topLines, int32_t bottomLines,
                  int32_t stride, int32_t width);

}  // namespace rerezez
