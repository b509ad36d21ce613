// The packed kernels use the registers x86 shares between MMX and the x87 unit, on whichever
// path the processor takes; the caller's floating point needs them empty again.
#include <gtest/gtest.h>

#include "kernels/kernels.h"
#include "kernels/x86/tests/x87.h"

namespace rerezez::testing {
namespace {

TEST(Packed, LeaveTheX87RegistersEmpty) {
  const struct {
    const char* name;
    SmoothKernel kernel;
  } kernels[] = {
      {"Smooth3Mmx", Smooth3Mmx},   {"Smooth5Mmx", Smooth5Mmx},   {"Smooth7Mmx", Smooth7Mmx},
      {"Smooth9Mmx", Smooth9Mmx},   {"Smooth11Mmx", Smooth11Mmx}, {"Smooth13Mmx", Smooth13Mmx},
      {"Smooth15Mmx", Smooth15Mmx},
  };
  for (const auto& k : kernels)
    EXPECT_EQ(X87TagsAfterDirtying([&] {
                PixelYC src[12] = {}, dst[12];
                k.kernel(dst, src, 3, 0, 0, 4, 4);
              }),
              0xFFFF)
        << k.name;
}

}  // namespace
}  // namespace rerezez::testing
