// The behaviour every kernel shares (bands, clamp, geometry, refusals) and the worked
// numbers of each filter, checked through the fourteen exported kernels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernels/coefficients.h"
#include "kernels/contract.h"
#include "kernels/kernels.h"
#include "tests/support.h"

namespace rerezez::testing {
namespace {

struct KernelCase {
  const char* name;
  SmoothKernel kernel;
  int tapIndex;
  bool packed;
};

const KernelCase kKernels[] = {
    {"Smooth3", Smooth3, 0, false},        {"Smooth5", Smooth5, 1, false},
    {"Smooth7", Smooth7, 2, false},        {"Smooth9", Smooth9, 3, false},
    {"Smooth11", Smooth11, 4, false},      {"Smooth13", Smooth13, 5, false},
    {"Smooth15", Smooth15, 6, false},      {"Smooth3Mmx", Smooth3Mmx, 0, true},
    {"Smooth5Mmx", Smooth5Mmx, 1, true},   {"Smooth7Mmx", Smooth7Mmx, 2, true},
    {"Smooth9Mmx", Smooth9Mmx, 3, true},   {"Smooth11Mmx", Smooth11Mmx, 4, true},
    {"Smooth13Mmx", Smooth13Mmx, 5, true}, {"Smooth15Mmx", Smooth15Mmx, 6, true},
};

constexpr int16_t kUnwritten = 0x5A5A;

// Runs a kernel on guarded images (src filled by `fill`, dst by kUnwritten) and returns dst.
template <class Fill>
std::vector<int16_t> RunKernel(const KernelCase& k, const Geometry& g, Fill fill,
                               std::vector<int16_t>* srcOut = nullptr) {
  const size_t pixels = size_t(g.height > 0 ? g.height : 0) * g.stride;
  GuardedImage src(pixels), dst(pixels);
  for (size_t i = 0; i < src.sampleCount(); ++i) {
    src.samples()[i] = fill(int32_t(i / (3 * g.stride)), int32_t(i % (3 * g.stride)));
    dst.samples()[i] = kUnwritten;
  }
  EXPECT_EQ(
      k.kernel(dst.data(), src.data(), g.height, g.topLines, g.bottomLines, g.stride, g.width), 0)
      << k.name;
  if (srcOut) *srcOut = src.Copy();
  return dst.Copy();
}

void PrintTo(const KernelCase& k, std::ostream* os) {
  *os << k.name;
}

class EveryKernel : public ::testing::TestWithParam<KernelCase> {};

// Band rule, clamp and geometry edges, each against the independent model.
TEST_P(EveryKernel, FollowsTheBandAndGeometryRules) {
  const KernelCase& k = GetParam();
  const Geometry cases[] = {
      {1, 0, 0, 5, 5},         {2, 0, 0, 4, 3},
      {6, 0, 0, 7, 7},         {6, 1, 0, 7, 7},
      {6, 0, 1, 7, 7},         {6, 0, 2, 7, 7},
      {6, 6, 0, 3, 3},         {6, 9, 0, 3, 3},
      {6, 0, 6, 3, 3},         {6, 0, 64, 3, 3},
      {6, 3, 3, 3, 3},         {6, 4, 5, 3, 3},
      {9, -5, -1, 6, 6},       {9, 2, 2, 9, 0},
      {9, 0, 0, 9, 0},         {9, 2, 2, 9, -3},
      {20, 2, 3, 11, 4},       {20, 0, 0, 5, 1},
      {20, 0, 0, 5, 2},        {20, 0, 0, 5, 3},
      {33, 7, 8, 13, 13},      {33, 64, 64, 2, 2},
      {40, 0, 0, 17, 16},      {16, 15, 0, 2, 2},
      {16, 0, 15, 2, 2},       {15, 0, 0, 3, 3},
      {17, 1, 1, 4, 4},        {5, INT32_MIN, INT32_MIN, 3, 3},
      {5, INT32_MAX, 0, 3, 3},
  };
  std::mt19937 rng(7 + k.tapIndex);
  for (const Geometry& g : cases) {
    for (int range : {2000, 32768}) {
      std::vector<int16_t> src;
      const auto values = RandomSamples(rng, size_t(g.height) * 3 * g.stride, -range, range - 1);
      const auto dst = RunKernel(
          k, g, [&](int32_t y, int32_t i) { return values[size_t(y) * 3 * g.stride + i]; }, &src);
      const std::vector<int16_t> before(dst.size(), kUnwritten);
      EXPECT_EQ(dst, ModelFrame(k.tapIndex, k.packed, src, before, g))
          << k.name << " height " << g.height << " top " << g.topLines << " bottom "
          << g.bottomLines << " stride " << g.stride << " width " << g.width << " range " << range;
    }
  }
}

TEST_P(EveryKernel, WritesNothingForNoLines) {
  const KernelCase& k = GetParam();
  PixelYC src[4] = {}, dst[4];
  for (int32_t height : {0, -1, INT32_MIN}) {
    std::memset(dst, 0x5A, sizeof dst);
    EXPECT_EQ(k.kernel(dst, src, height, 0, 0, 1, 1), 0);
    for (const PixelYC& p : dst) EXPECT_EQ(p.y, kUnwritten) << k.name;
    // Nothing is touched, so absent images are no error either.
    EXPECT_EQ(k.kernel(nullptr, nullptr, height, 3, 3, 1, 1), 0) << k.name;
  }
  // No band and nothing to filter touches nothing, whatever the stride.
  EXPECT_EQ(k.kernel(nullptr, nullptr, 5, 0, 0, 1, 0), 0) << k.name;
  // ... and returns at once, however many lines it names: it forms no line addresses from the
  // absent images (walking two thousand million lines would not end within the test's time).
  EXPECT_EQ(k.kernel(nullptr, nullptr, INT32_MAX, 0, 0, 1, 0), 0) << k.name;
  EXPECT_EQ(k.kernel(dst, src, 5, 0, 0, -4, -5), 0) << k.name;
}

TEST_P(EveryKernel, RefusesUnsoundCallsBeforeWriting) {
  const KernelCase& k = GetParam();
  std::vector<PixelYC> a(64), b(64);
  struct Refusal {
    const char* why;
    PixelYC* dst;
    const PixelYC* src;
    int32_t height, top, bottom, stride, width;
  };
  const Refusal refusals[] = {
      {"null dst", nullptr, a.data(), 4, 0, 0, 4, 4},
      {"null src", b.data(), nullptr, 4, 0, 0, 4, 4},
      {"null src, bands only", b.data(), nullptr, 4, 1, 0, 4, 0},
      {"width above stride", b.data(), a.data(), 4, 0, 0, 3, 4},
      {"width above stride, all bands", b.data(), a.data(), 4, 4, 0, 3, 4},
      {"negative stride, bands only", b.data() + 32, a.data() + 32, 4, 1, 1, -4, 0},
      {"same buffer", a.data(), a.data(), 4, 0, 0, 4, 4},
      {"overlap by one pixel", a.data() + 15, a.data(), 4, 0, 0, 4, 4},
      {"overlap from below", a.data(), a.data() + 15, 4, 0, 0, 4, 4},
      {"larger than 2 GiB", b.data(), a.data(), 0x10000, 0, 0, 0x10000, 1},
      {"just over 2^31 - 1 bytes", b.data(), a.data(), 1, 0, 0, 357913942, 1},
  };
  for (const Refusal& r : refusals) {
    std::vector<PixelYC> before_a = a, before_b = b;
    EXPECT_NE(k.kernel(r.dst, r.src, r.height, r.top, r.bottom, r.stride, r.width), 0)
        << k.name << ": " << r.why;
    EXPECT_EQ(0, std::memcmp(a.data(), before_a.data(), a.size() * sizeof(PixelYC))) << r.why;
    EXPECT_EQ(0, std::memcmp(b.data(), before_b.data(), b.size() * sizeof(PixelYC))) << r.why;
  }
  // Adjacent but apart, and exactly at the size limit of the geometry, is fine.
  EXPECT_EQ(k.kernel(a.data() + 16, a.data(), 4, 0, 0, 4, 4), 0) << k.name;
}

// Where two images lie: apart when one ends exactly where the other starts, overlapping one
// sample into it, and in the 32-bit build an image whose bytes would run past 2^32 and wrap onto
// the low addresses. Only the addresses are compared: nothing is read or written.
TEST(CallIsSound, ImagesApartOnlyWhereTheirBytesDoNotMeet) {
  constexpr int32_t kHeight = 4, kStride = 4, kWidth = 4;
  constexpr uintptr_t kBytes = 6 * kStride * kHeight, kSample = 2;
  constexpr uintptr_t kLow = 0x10000;
  struct Case {
    const char* why;
    uintptr_t dst, src;
    bool sound;
  };
  std::vector<Case> cases = {
      {"dst right after src", kLow + kBytes, kLow, true},
      {"dst one sample into src", kLow + kBytes - kSample, kLow, false},
      {"src right after dst", kLow, kLow + kBytes, true},
      {"src one sample into dst", kLow, kLow + kBytes - kSample, false},
      {"the same", kLow, kLow, false},
  };
#if UINTPTR_MAX == 0xFFFFFFFF
  constexpr uintptr_t kTop = 0 - kBytes;  // its last byte is the last of the address space
  cases.insert(cases.end(), {
                                {"dst ending at 2^32", kTop, kLow, true},
                                {"src ending at 2^32", kLow, kTop, true},
                                {"dst wrapping by one sample", kTop + kSample, kLow, false},
                                {"src wrapping by one sample", kLow, kTop + kSample, false},
                                {"dst wrapping onto src", kTop + 0x40, 0x10, false},
                                {"src wrapping onto dst", 0x10, kTop + 0x40, false},
                            });
#endif
  for (const Case& c : cases)
    EXPECT_EQ(CallIsSound(reinterpret_cast<PixelYC*>(c.dst), reinterpret_cast<PixelYC*>(c.src),
                          kHeight, 0, 0, kStride, kWidth),
              c.sound)
        << c.why;
  // The largest picture there may be (2^31 - 2 bytes), apart from the other: sound.
  constexpr int32_t kLargestStride = 357913941;
  const uintptr_t largest = uintptr_t{6} * kLargestStride;
  EXPECT_TRUE(CallIsSound(reinterpret_cast<PixelYC*>(2 + largest), reinterpret_cast<PixelYC*>(2), 1,
                          0, 0, kLargestStride, 1));
}

// A flat area comes back unchanged wherever no sum saturates or wraps.
TEST_P(EveryKernel, KeepsFlatAreasOfOrdinaryValues) {
  const KernelCase& k = GetParam();
  const int limit = k.tapIndex == 0 ? 8192 : 16384;
  for (int v : {-limit, -1000, -1, 0, 1, 777, limit - 1}) {
    for (int32_t height : {1, 2, 9, 20}) {
      const Geometry g{height, 0, 0, 5, 5};
      const auto dst = RunKernel(k, g, [&](int32_t, int32_t) { return int16_t(v); });
      for (int16_t s : dst) ASSERT_EQ(s, v) << k.name << " height " << height;
    }
  }
}

// Two lines, 0 above 800: every neighbour above is line 0 and every one below line 1.
TEST_P(EveryKernel, SmoothsTwoLines) {
  const KernelCase& k = GetParam();
  const int expected[kTapPositions][2] = {{200, 600}, {136, 664}, {102, 698}, {78, 722},
                                          {67, 733},  {55, 745},  {50, 750}};
  const Geometry g{2, 0, 0, 5, 5};  // 15 samples: three groups and a tail of three
  const auto dst = RunKernel(k, g, [](int32_t y, int32_t) { return int16_t(y ? 800 : 0); });
  for (size_t i = 0; i < dst.size(); ++i)
    EXPECT_EQ(dst[i], expected[k.tapIndex][i / 15]) << k.name << " sample " << i;
}

// A single line of 800 among zeros reproduces the weights: the scaled coefficient at each
// distance, rounded with the shift towards minus infinity.
TEST_P(EveryKernel, SpreadsAnImpulse) {
  const KernelCase& k = GetParam();
  const int32_t centre = 10;
  const Geometry g{21, 0, 0, 5, 5};
  const auto dst =
      RunKernel(k, g, [&](int32_t y, int32_t) { return int16_t(y == centre ? 800 : 0); });
  for (int32_t y = 0; y < g.height; ++y) {
    const int d = std::abs(y - centre);
    int expected = 0;
    if (k.tapIndex == 0)
      expected = d == 0 ? 400 : d == 1 ? 200 : 0;
    else if (d <= Reach(k.tapIndex))
      expected = (CoefficientTable[k.tapIndex][d] * 800 + 16384) >> 15;
    for (int i = 0; i < 15; ++i) ASSERT_EQ(dst[y * 15 + i], expected) << k.name << " line " << y;
  }
}

TEST_P(EveryKernel, KeepsARampAwayFromTheEdges) {
  const KernelCase& k = GetParam();
  const Geometry g{40, 0, 0, 3, 3};
  auto ramp = [](int32_t y, int32_t i) { return int16_t(-6000 + 300 * y + i); };
  const auto dst = RunKernel(k, g, ramp);
  const int reach = Reach(k.tapIndex);
  for (int32_t y = reach; y < g.height - reach; ++y)
    for (int i = 0; i < 9; ++i) ASSERT_EQ(dst[y * 9 + i], ramp(y, i)) << k.name << " line " << y;
}

// A comb that flips sign from line to line is removed, or kept at 4/32768 of its height.
TEST_P(EveryKernel, RemovesTheComb) {
  const KernelCase& k = GetParam();
  const Geometry g{40, 0, 0, 3, 3};
  const int v = 9000;
  const auto dst = RunKernel(k, g, [&](int32_t y, int32_t) { return int16_t(y % 2 ? -v : v); });
  const int comb = (k.tapIndex == 2 || k.tapIndex == 4) ? 4 : 0;
  const int reach = Reach(k.tapIndex);
  for (int32_t y = reach; y < g.height - reach; ++y) {
    const int w = y % 2 ? -v : v;
    for (int i = 0; i < 9; ++i) ASSERT_EQ(dst[y * 9 + i], (comb * w + 16384) >> 15) << k.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });

// Sample values of the 3-tap filter: x; u, d -> out, in groups and tail alike.
TEST(Smooth3, RoundsAndWraps) {
  const int table[][4] = {{1, 0, 0, 1},     {0, 1, 0, 0},  {0, 1, 1, 1},
                          {-2, -2, -2, -2}, {-1, 0, 0, 0}, {16384, 0, 0, -8192}};
  for (const auto& row : table)
    for (SmoothKernel kernel : {Smooth3, Smooth3Mmx}) {
      const Geometry g{3, 0, 0, 2, 2};  // 6 samples: a group and a tail of two
      const auto dst = RunKernel({"", kernel, 0, false}, g, [&](int32_t y, int32_t) {
        return int16_t(y == 1 ? row[0] : y == 0 ? row[1] : row[2]);
      });
      for (int i = 6; i < 12; ++i) EXPECT_EQ(dst[i], row[3]) << row[0] << " " << row[1];
    }
}

// Up and down 16384 around 0: the group's pair sum saturates, the tail's sum wraps.
TEST(Smooth3Mmx, SaturatesInGroupsAndWrapsInTheTail) {
  const Geometry g{3, 0, 0, 2, 2};
  const auto dst = RunKernel({"", Smooth3Mmx, 0, true}, g,
                             [](int32_t y, int32_t) { return int16_t(y == 1 ? 0 : 16384); });
  for (int i = 6; i < 10; ++i) EXPECT_EQ(dst[i], 32767 >> 2);
  for (int i = 10; i < 12; ++i) EXPECT_EQ(dst[i], -8192);
}

// Flat extremes: the groups' pair sums saturate and pull the result inwards; the tail and the
// plain kernels keep the value.
TEST(Packed, FlatExtremesMoveOnlyInGroups) {
  for (int tap = 1; tap < kTapPositions; ++tap)
    for (int v : {32767, -32768}) {
      const Geometry g{9, 0, 0, 2, 2};
      const auto packed =
          RunKernel(kKernels[7 + tap], g, [&](int32_t, int32_t) { return int16_t(v); });
      const auto plain = RunKernel(kKernels[tap], g, [&](int32_t, int32_t) { return int16_t(v); });
      for (int32_t y = 0; y < g.height; ++y)
        for (int i = 0; i < 6; ++i) {
          const int16_t s = packed[y * 6 + i];
          if (i < 4)
            EXPECT_TRUE(v > 0 ? s < v : s > v) << tap << " " << v << " " << s;
          else
            EXPECT_EQ(s, v) << tap;
          EXPECT_EQ(plain[y * 6 + i], v) << tap;
        }
    }
}

// Every neighbour at the extreme that adds to the sum: the tail keeps the low 16 bits of a sum
// beyond the range and flips sign; the groups keep the sign, clamped from 7 taps on (with 5
// taps the saturated pair sums already keep the result in range).
TEST(Packed, ClampsInGroupsWhereThePlainArithmeticWraps) {
  for (int tap = 1; tap < kTapPositions; ++tap)
    for (int sign : {1, -1}) {
      const int32_t centre = 8;
      const Geometry g{17, 0, 0, 2, 2};
      auto fill = [&](int32_t y, int32_t) {
        const int d = std::abs(y - centre);
        const bool high = d == 0 || d > Reach(tap) || CoefficientTable[tap][d] > 0;
        return int16_t(high == (sign > 0) ? 32767 : -32768);
      };
      const auto packed = RunKernel(kKernels[7 + tap], g, fill);
      const auto plain = RunKernel(kKernels[tap], g, fill);
      const int16_t* line = &packed[centre * 6];
      for (int i = 0; i < 4; ++i) {
        if (tap == 1)
          EXPECT_TRUE(sign > 0 ? line[i] > 0 : line[i] < 0) << line[i];
        else
          EXPECT_EQ(line[i], sign > 0 ? 32767 : -32768) << tap;
      }
      for (int i = 4; i < 6; ++i) {
        EXPECT_TRUE(sign > 0 ? line[i] < 0 : line[i] > 0) << tap << " " << line[i];
        EXPECT_EQ(line[i], plain[centre * 6 + i]) << tap;
      }
    }
}

// Q15 rounding: +1 and -1 among zeros stay themselves; the lines around stay 0.
TEST(Smooth5, RoundsTowardsMinusInfinityAfterAddingAHalf) {
  for (int v : {1, -1})
    for (SmoothKernel kernel : {Smooth5, Smooth5Mmx}) {
      const Geometry g{9, 0, 0, 2, 2};
      const auto dst = RunKernel({"", kernel, 1, false}, g,
                                 [&](int32_t y, int32_t) { return int16_t(y == 4 ? v : 0); });
      for (int32_t y = 0; y < 9; ++y)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[y * 6 + i], y == 4 ? v : 0);
    }
}

// An impulse of -32768 gives back the row of weights, negated.
TEST(Q15, ImpulseReproducesTheRow) {
  for (int tap = 1; tap < kTapPositions; ++tap)
    for (const KernelCase& k : {kKernels[tap], kKernels[7 + tap]}) {
      const Geometry g{17, 0, 0, 2, 2};
      const auto dst =
          RunKernel(k, g, [](int32_t y, int32_t) { return int16_t(y == 8 ? -32768 : 0); });
      for (int32_t y = 0; y < 17; ++y) {
        const int d = std::abs(y - 8);
        const int expected = d <= Reach(tap) ? -CoefficientTable[tap][d] : 0;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[y * 6 + i], expected) << k.name << " " << y;
      }
    }
}

}  // namespace
}  // namespace rerezez::testing
