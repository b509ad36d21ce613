#include "kernels/kernels.h"

#include "kernels/contract.h"
#include "kernels/processor.h"

namespace rerezez {

int32_t RunKernel(const CallRows& rows, const Plan& plan, int tapIndex, bool packed, PixelYC* dst,
                  const PixelYC* src, int32_t height, int32_t topLines, int32_t bottomLines,
                  int32_t stride, int32_t width) {
  int32_t result = kRefused;
  if (CallIsSound(dst, src, height, topLines, bottomLines, stride, width)) {
    result = 0;
    // A call with nothing to copy or filter returns at once: its pointers may be null.
    if (TouchesMemory(height, topLines, bottomLines, width)) {
      const PlainRow plain = (packed ? kPlainPackedRows : kPlainScalarRows)[tapIndex];
      WalkFrame(Reach(tapIndex), rows.fast, plain, rows.narrow, plan, dst, src, height, topLines,
                bottomLines, stride, width);
      if (plan.stores == Stores::kStreamed) EndStreamedStores(rows);
    }
  }
  if (packed) EndPackedKernel(rows);
  return result;
}

}  // namespace rerezez

// The exported kernels take the processor's reading (the DLL asks once per call, the library once
// per process), the widest rows it offers, and run them as the plan for the picture's size says
// (the DLL asks for the cache size only where that depends on it).
#define REREZEZ_KERNEL(name, tapIndex, packed)                                                  \
  extern "C" int32_t name(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,   \
                          int32_t bottomLines, int32_t stride, int32_t width) {                 \
    const int64_t bytes = rerezez::PictureBytes(stride, height);                                \
    const rerezez::CallRows rows =                                                              \
        rerezez::ChooseRows(tapIndex, packed, rerezez::PlanAsksCache(bytes));                   \
    return rerezez::RunKernel(                                                                  \
        rows, rerezez::ChoosePlan(tapIndex, bytes, rows.lastLevelCacheBytes), tapIndex, packed, \
        dst, src, height, topLines, bottomLines, stride, width);                                \
  }

REREZEZ_KERNEL(Smooth3, 0, false)
REREZEZ_KERNEL(Smooth5, 1, false)
REREZEZ_KERNEL(Smooth7, 2, false)
REREZEZ_KERNEL(Smooth9, 3, false)
REREZEZ_KERNEL(Smooth11, 4, false)
REREZEZ_KERNEL(Smooth13, 5, false)
REREZEZ_KERNEL(Smooth15, 6, false)
REREZEZ_KERNEL(Smooth3Mmx, 0, true)
REREZEZ_KERNEL(Smooth5Mmx, 1, true)
REREZEZ_KERNEL(Smooth7Mmx, 2, true)
REREZEZ_KERNEL(Smooth9Mmx, 3, true)
REREZEZ_KERNEL(Smooth11Mmx, 4, true)
REREZEZ_KERNEL(Smooth13Mmx, 5, true)
REREZEZ_KERNEL(Smooth15Mmx, 6, true)
