// The packed kernels use the registers x86 shares between MMX and the x87 unit, on whichever
// path the processor takes; the caller's floating point needs them empty again.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "kernels/x86/tests/x87.h"

namespace rerezez::testing {
namespace {

TEST(Packed, LeaveTheX87RegistersEmpty) {
  for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
    EXPECT_EQ(X87TagsAfterDirtying([&] {
                PixelYC src[12] = {}, dst[12];
                SelectKernel(tapIndex, 1)(dst, src, 3, 0, 0, 4, 4);
              }),
              0xFFFF)
        << "packed kernel of tap index " << tapIndex;
}

}  // namespace
}  // namespace rerezez::testing
