// The plug-in's choice of kernel and its frame callback, in-process (the shipped DLL is tested
// through the loader as well).
#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support.h"

namespace rerezez::testing {
namespace {

TEST(SelectKernel, MapsTheControlsToTheTable) {
  struct Case {
    int32_t tap, mmx;
    SmoothKernel expected;
  };
  const Case cases[] = {
      {0, 0, Smooth3},    {1, 0, Smooth5},     {6, 0, Smooth15},        {0, 1, Smooth3Mmx},
      {2, 1, Smooth7Mmx}, {6, 1, Smooth15Mmx}, {-1, 0, nullptr},        {7, 0, nullptr},
      {0, 2, nullptr},    {0, -1, nullptr},    {INT32_MIN, 1, nullptr}, {6, INT32_MAX, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectKernel(c.tap, c.mmx), c.expected) << c.tap << " " << c.mmx;
  for (int i = 0; i < kKernelCount; ++i) EXPECT_EQ(SelectKernel(i % 7, i / 7), KernelTable[i]);
}

TEST(Descriptor, ListsTheFilterAndItsControls) {
  const FilterDescriptor* d = GetFilterTable();
  ASSERT_EQ(d, GetFilterTable());
  EXPECT_EQ(d->flags, 0x40000);
  EXPECT_STREQ(d->name, "Ridizozu");
  EXPECT_STREQ(d->information, "rerezez by Dezurer, ver1.2");
  ASSERT_EQ(d->trackCount, 3);
  EXPECT_STREQ(d->trackNames[0], "tap");
  EXPECT_EQ(std::string(d->trackNames[1]), std::string("\x8F\xE3"));  // Shift-JIS, not UTF-8
  EXPECT_EQ(std::string(d->trackNames[2]), std::string("\x89\xBA"));
  EXPECT_NE(d->trackDefaults, d->trackMinima);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d->trackDefaults[i], 0);
    EXPECT_EQ(d->trackMinima[i], 0);
    EXPECT_EQ(d->trackMaxima[i], i == 0 ? 6 : 64);
  }
  ASSERT_EQ(d->checkCount, 1);
  EXPECT_STREQ(d->checkNames[0], "MMX");
  EXPECT_EQ(d->checkDefaults[0], 1);
  EXPECT_EQ(d->frameCallback, ProcessFrame);
}

// A small frame handed over the way the editor does.
struct Frame {
  static constexpr int32_t kWidth = 5, kHeight = 12, kStride = 6;
  GuardedImage current{kStride * kHeight}, spare{kStride * kHeight};
  int32_t track[3] = {0, 0, 0};
  int32_t check[1] = {1};
  FilterInstance instance{};
  FrameInfo info{};

  explicit Frame(uint32_t seed) {
    std::mt19937 rng(seed);
    current.Assign(RandomSamples(rng, current.sampleCount(), -3000, 3000));
    spare.Assign(std::vector<int16_t>(spare.sampleCount(), 0x1234));
    instance.trackValues = track;
    instance.checkValues = check;
    info = {0x77, current.data(), spare.data(), kWidth, kHeight, kStride};
  }
  std::vector<int16_t> Expected(int32_t tap, int32_t mmx) const {
    const Geometry g{kHeight, track[1], track[2], kStride, kWidth};
    return ModelFrame(tap, mmx, const_cast<GuardedImage&>(current).Copy(),
                      const_cast<GuardedImage&>(spare).Copy(), g);
  }
};

TEST(ProcessFrame, FiltersWithTheChosenKernelAndExchangesThePictures) {
  for (int32_t mmx : {0, 1})
    for (int32_t tap = 0; tap < 7; ++tap)
      for (auto [top, bottom] : {std::pair{0, 0}, {3, 2}, {64, 0}, {0, 64}}) {
        Frame f(tap * 10 + mmx);
        f.track[0] = tap;
        f.track[1] = top;  // the band values reach the kernel unchanged
        f.track[2] = bottom;
        f.check[0] = mmx;
        const auto source = f.current.Copy();
        const auto expected = f.Expected(tap, mmx);
        ASSERT_EQ(ProcessFrame(&f.instance, &f.info), 1);
        EXPECT_EQ(f.info.currentImage, f.spare.data());
        EXPECT_EQ(f.info.spareImage, f.current.data());
        EXPECT_EQ(f.info.hostWord0, 0x77);
        EXPECT_EQ(f.info.frameWidth, Frame::kWidth);
        EXPECT_EQ(f.info.frameHeight, Frame::kHeight);
        EXPECT_EQ(f.info.lineStride, Frame::kStride);
        EXPECT_EQ(f.spare.Copy(), expected) << "tap " << tap << " mmx " << mmx;
        EXPECT_EQ(f.current.Copy(), source) << "the unfiltered picture stays as it was";
      }
}

TEST(ProcessFrame, SecondCallFiltersTheFirstOnesOutput) {
  Frame f(3);
  f.track[0] = 4;
  ASSERT_EQ(ProcessFrame(&f.instance, &f.info), 1);
  const auto once = f.spare.Copy();
  ASSERT_EQ(ProcessFrame(&f.instance, &f.info), 1);
  EXPECT_EQ(f.info.currentImage, f.current.data());
  EXPECT_EQ(f.info.spareImage, f.spare.data());
  const Geometry g{Frame::kHeight, 0, 0, Frame::kStride, Frame::kWidth};
  EXPECT_EQ(f.current.Copy(), ModelFrame(4, true, once, f.current.Copy(), g));
}

// Values outside the controls' ranges and calls a kernel refuses leave the frame alone.
TEST(ProcessFrame, RefusesWithoutTouchingTheFrame) {
  struct Case {
    const char* why;
    int32_t tap, mmx, width, stride;
  };
  const Case cases[] = {
      {"tap below 0", -1, 0, 5, 6}, {"tap above 6", 7, 1, 5, 6},        {"MMX 2", 0, 2, 5, 6},
      {"MMX -1", 3, -1, 5, 6},      {"width above stride", 0, 1, 7, 6},
  };
  for (const Case& c : cases) {
    Frame f(9);
    f.track[0] = c.tap;
    f.check[0] = c.mmx;
    f.info.frameWidth = c.width;
    f.info.lineStride = c.stride;
    const FrameInfo before = f.info;
    const auto current = f.current.Copy(), spare = f.spare.Copy();
    EXPECT_EQ(ProcessFrame(&f.instance, &f.info), 0) << c.why;
    EXPECT_EQ(0, std::memcmp(&before, &f.info, sizeof before)) << c.why;
    EXPECT_EQ(f.current.Copy(), current) << c.why;
    EXPECT_EQ(f.spare.Copy(), spare) << c.why;
  }
  Frame f(1);
  EXPECT_EQ(ProcessFrame(nullptr, &f.info), 0);
  EXPECT_EQ(ProcessFrame(&f.instance, nullptr), 0);
}

}  // namespace
}  // namespace rerezez::testing
