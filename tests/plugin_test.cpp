// The plug-in's choice of kernel and its frame callback, in-process (the shipped DLL is tested
// through the loader as well).
#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controls/controls.h"
#include "tests/expected_descriptor.h"
#include "tests/support.h"

namespace rerezez::testing {
namespace {

// The controls pick the kernel a user asked for: the filter length of "tap" in the arithmetic of
// "MMX" (on extreme samples, where the packed and the plain arithmetic differ); values outside
// the ranges pick none.
TEST(SelectKernel, PicksTheFilterTheControlsAskFor) {
  struct Case {
    int32_t tap, mmx;
    SmoothKernel expected;
  };
  const Case named[] = {
      {0, 0, Smooth3},    {1, 0, Smooth5},     {6, 0, Smooth15},        {0, 1, Smooth3Mmx},
      {2, 1, Smooth7Mmx}, {6, 1, Smooth15Mmx}, {-1, 0, nullptr},        {7, 0, nullptr},
      {0, 2, nullptr},    {0, -1, nullptr},    {INT32_MIN, 1, nullptr}, {6, INT32_MAX, nullptr},
  };
  for (const Case& c : named)
    EXPECT_EQ(SelectKernel(c.tap, c.mmx), c.expected) << c.tap << " " << c.mmx;

  constexpr int32_t kWidth = 7, kHeight = 20;
  const Geometry g{kHeight, 0, 0, kWidth, kWidth};
  std::mt19937 rng(4);
  const std::vector<int16_t> src = RandomSamples(rng, 3 * kWidth * kHeight);
  const std::vector<int16_t> before(src.size(), 0);
  for (int32_t mmx : {0, 1})
    for (int32_t tap = 0; tap < kTapPositions; ++tap) {
      const SmoothKernel kernel = SelectKernel(tap, mmx);
      ASSERT_NE(kernel, nullptr) << tap << " " << mmx;
      std::vector<int16_t> dst = before;
      ASSERT_EQ(kernel(reinterpret_cast<PixelYC*>(dst.data()),
                       reinterpret_cast<const PixelYC*>(src.data()), kHeight, 0, 0, kWidth, kWidth),
                0);
      EXPECT_EQ(dst, ModelFrame(tap, mmx == 1, src, before, g)) << "tap " << tap << " mmx " << mmx;
    }
}

TEST(Descriptor, ListsTheFilterAndItsControls) {
  const FilterDescriptor* d = GetFilterTable();
  ASSERT_EQ(d, GetFilterTable());
  EXPECT_EQ(static_cast<uint32_t>(d->flags), kExpectedFlags);
  EXPECT_STREQ(d->name, kExpectedName);
  EXPECT_STREQ(d->information, kExpectedInformation);
  ASSERT_EQ(d->trackCount, static_cast<int32_t>(std::size(kExpectedTracks)));
  for (int i = 0; i < d->trackCount; ++i) {
    const ExpectedTrack& t = kExpectedTracks[i];
    EXPECT_EQ(std::string(d->trackNames[i]), std::string(t.label)) << "track " << i;
    EXPECT_EQ(d->trackMinima[i], t.minimum) << "track " << i;
    EXPECT_EQ(d->trackMaxima[i], t.maximum) << "track " << i;
    EXPECT_EQ(d->trackDefaults[i], t.defaultValue) << "track " << i;
  }
  EXPECT_NE(d->trackDefaults, d->trackMinima);
  ASSERT_EQ(d->checkCount, static_cast<int32_t>(std::size(kExpectedChecks)));
  EXPECT_STREQ(d->checkNames[0], kExpectedChecks[0].label);
  EXPECT_EQ(d->checkDefaults[0], kExpectedChecks[0].defaultValue);
  EXPECT_EQ(d->frameCallback, ProcessFrame);
#if UINTPTR_MAX == 0xFFFFFFFF
  // Where pointers are the editor's 32 bits, the record itself, word by word.
  const auto* words = reinterpret_cast<const uint32_t*>(d);
  for (const int i : kExpectedZeroWords) EXPECT_EQ(words[i], 0u) << "word " << i;
#endif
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
    // Full-range samples, on which the packed and the plain arithmetic differ.
    current.Assign(RandomSamples(rng, current.sampleCount()));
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

// The callback finds the packed half of its table by the "tap" maximum in its own descriptor,
// read on every call, as the editor expects of it.
TEST(ProcessFrame, ReadsTheTapMaximumFromItsDescriptorOnEveryCall) {
  int32_t* maximum = const_cast<int32_t*>(GetFilterTable()->trackMaxima);
  const int32_t saved = maximum[0];
  for (const int32_t m : {5, 3, saved}) {
    maximum[0] = m;
    Frame f(8);
    f.track[0] = 0;
    f.check[0] = 1;
    // Index m + 1: the first packed kernel, or with another maximum a plain one.
    const auto expected = m == saved ? f.Expected(0, 1) : f.Expected(m + 1, 0);
    EXPECT_EQ(ProcessFrame(&f.instance, &f.info), 1) << "maximum " << m;
    EXPECT_EQ(f.spare.Copy(), expected) << "maximum " << m;
  }
  maximum[0] = saved;
}

// The index it forms from its descriptor's maximum must name one of the fourteen kernels: at
// each end of the table it filters, one past either end it refuses and leaves the frame alone.
TEST(ProcessFrame, KeepsTheIndexFromItsDescriptorWithinTheKernelTable) {
  int32_t* maximum = const_cast<int32_t*>(GetFilterTable()->trackMaxima);
  const int32_t saved = maximum[0];
  struct Case {
    int32_t maximum, tap;
    int expectedIndex;  // -1: refused
  };
  // The index is tap + (maximum + 1) with the MMX box ticked.
  const Case cases[] = {
      {6, 6, 13}, {7, 5, 13},                // the last kernel
      {7, 6, -1}, {8, 6, -1},                // one and two past it
      {-7, 6, 0}, {-7, 0, -1}, {-8, 6, -1},  // the first kernel, and one before it
  };
  for (const Case& c : cases) {
    maximum[0] = c.maximum;
    Frame f(12);
    f.track[0] = c.tap;
    f.check[0] = 1;
    const FrameInfo before = f.info;
    const auto current = f.current.Copy(), spare = f.spare.Copy();
    const int result = ProcessFrame(&f.instance, &f.info);
    maximum[0] = saved;
    SCOPED_TRACE("maximum " + std::to_string(c.maximum) + ", tap " + std::to_string(c.tap));
    if (c.expectedIndex < 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(0, std::memcmp(&before, &f.info, sizeof before));
      EXPECT_EQ(f.spare.Copy(), spare);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(f.spare.Copy(), f.Expected(c.expectedIndex % 7, c.expectedIndex / 7));
    }
    EXPECT_EQ(f.current.Copy(), current);
  }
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
