#include <gtest/gtest.h>

#include "kernels/kernels.h"

TEST(Smoke, Runs) {
  PixelYC a[4] = {}, b[4] = {};
  EXPECT_EQ(Smooth3(b, a, 4, 0, 0, 1, 1), 0);
}
