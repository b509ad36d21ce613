// A stored frame's trip through a kernel, as the tool and the frei0r effect make it: conversions,
// exact passthrough, and the result against the host's view of the picture (full-resolution
// pixels, one kernel call per frame), in place and into a frame apart.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "kernels/paths.h"
#include "samples/picture.h"
#include "samples/rows.h"

namespace rerezez {
namespace {

struct Layout {
  const char* name;
  int32_t chromaPlanes, hShift, vShift;
  bool alpha;
  int32_t channels;  // interleaved (PNG) when above 0
};

const Layout kLayouts[] = {
    {"420", 2, 1, 1, false, 0},  {"422", 2, 1, 0, false, 0},        {"444", 2, 0, 0, false, 0},
    {"411", 2, 2, 0, false, 0},  {"mono", 0, 0, 0, false, 0},       {"444alpha", 2, 0, 0, true, 0},
    {"grey", 0, 0, 0, false, 1}, {"grey+alpha", 0, 0, 0, false, 2}, {"rgb", 0, 0, 0, false, 3},
    {"rgba", 0, 0, 0, false, 4},
};
const int32_t kDepths[] = {8, 10, 12, 16};

FrameFormat Format(const Layout& l, int32_t width, int32_t height, int32_t depth) {
  return l.channels
             ? InterleavedFormat(width, height, depth, l.channels)
             : PlanarFormat(width, height, depth, l.chromaPlanes, l.hShift, l.vShift, l.alpha);
}

int32_t Sample(const FrameFormat& f, const std::vector<uint8_t>& frame, const Plane& p, int32_t row,
               int32_t x) {
  const size_t at = p.offset + static_cast<size_t>(row) * p.rowBytes +
                    static_cast<size_t>(x) * p.step * (f.depth > 8 ? 2 : 1);
  return f.depth > 8 ? frame[at] | frame[at + 1] << 8 : frame[at];
}

void SetSample(const FrameFormat& f, std::vector<uint8_t>* frame, const Plane& p, int32_t row,
               int32_t x, int32_t v) {
  const size_t at = p.offset + static_cast<size_t>(row) * p.rowBytes +
                    static_cast<size_t>(x) * p.step * (f.depth > 8 ? 2 : 1);
  (*frame)[at] = static_cast<uint8_t>(v);
  if (f.depth > 8) (*frame)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Random code values over the whole range, with a vertical comb in part of the picture so that
// filtered values reach well beyond the range before they are clamped back.
std::vector<uint8_t> RandomFrame(const FrameFormat& f, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> frame(f.frameBytes);
  const int32_t top = (1 << f.depth) - 1;
  for (int32_t i = 0; i < f.planeCount; ++i) {
    const Plane& p = f.planes[i];
    for (int32_t r = 0; r < p.height; ++r)
      for (int32_t x = 0; x < p.width; ++x) {
        const int32_t v =
            x % 3 == 0 ? (r & 1 ? top : 0) : static_cast<int32_t>(random() % (top + 1));
        SetSample(f, &frame, p, r, x, v);
      }
  }
  return frame;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// What the host sees and does: every pixel at full resolution with chroma repeated over the
// pixels it covers, code values scaled to 12 bits, one kernel call over the whole picture. Back,
// each stored sample is the mean of the filtered pixels it covers, rounded once, clamped; rows
// whose lines all lie in a band keep their samples.
std::vector<uint8_t> HostModel(const FrameFormat& f, int32_t hShift, const std::vector<uint8_t>& in,
                               SmoothKernel kernel, int32_t topLines, int32_t bottomLines) {
  const int32_t w = f.width, h = f.height;
  std::vector<PixelYC> src(static_cast<size_t>(w) * h), dst(src.size());
  auto pixel = [&](std::vector<PixelYC>& image, int32_t y, int32_t x) -> int16_t* {
    return &image[static_cast<size_t>(y) * w + x].y;
  };
  // Which of a pixel's three samples a plane fills, and how many pixels across a sample covers.
  std::vector<int32_t> slot(f.planeCount, -1), across(f.planeCount, 1);
  int32_t next = 0;
  for (int32_t i = 0; i < f.planeCount; ++i) {
    const Plane& p = f.planes[i];
    if (!p.filtered) continue;
    slot[i] = next++;
    across[i] = p.chroma ? 1 << hShift : 1;
  }
  for (int32_t i = 0; i < f.planeCount; ++i) {
    if (slot[i] < 0) continue;
    const Plane& p = f.planes[i];
    const int32_t centre = p.chroma ? 1 << (f.depth - 1) : 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int64_t c = Sample(f, in, p, y >> p.rowShift, x / across[i]) - centre;
        // c * 2^(12 - depth), rounded half up
        const int64_t v = FloorDiv(2 * c * 4096 + (int64_t{1} << f.depth), int64_t{2} << f.depth);
        pixel(src, y, x)[slot[i]] = static_cast<int16_t>(v);
      }
  }
  EXPECT_EQ(kernel(dst.data(), src.data(), h, topLines, bottomLines, w, w), 0);
  std::vector<uint8_t> out = in;
  auto inBand = [&](int32_t y) { return y < topLines || y >= h - bottomLines; };
  for (int32_t i = 0; i < f.planeCount; ++i) {
    if (slot[i] < 0) continue;
    const Plane& p = f.planes[i];
    const int32_t centre = p.chroma ? 1 << (f.depth - 1) : 0;
    for (int32_t r = 0; r < p.height; ++r) {
      std::vector<int32_t> lines;
      for (int32_t y = r << p.rowShift; y < std::min(h, (r + 1) << p.rowShift); ++y)
        lines.push_back(y);
      bool band = true;
      for (int32_t y : lines) band = band && inBand(y);
      if (band) continue;
      for (int32_t x = 0; x < p.width; ++x) {
        int64_t sum = 0, n = 0;
        for (int32_t y : lines)
          for (int32_t px = x * across[i]; px < std::min(w, (x + 1) * across[i]); ++px, ++n)
            sum += pixel(dst, y, px)[slot[i]];
        // sum / n * 2^(depth - 12), rounded half up
        const int64_t code =
            FloorDiv(2 * sum * (int64_t{1} << f.depth) + n * 4096, 2 * n * 4096) + centre;
        SetSample(f, &out, p, r, x,
                  static_cast<int32_t>(std::clamp<int64_t>(code, 0, (1 << f.depth) - 1)));
      }
    }
  }
  return out;
}

// Filters `in` in place and into a frame apart filled with other bytes, in strips (the
// effect's), in one call over the whole frame (the tool's) and in strips of 7 lines (taken as
// 8); all must agree.
std::vector<uint8_t> FilterBothWays(const FrameFormat& f, const FilterSettings& settings,
                                    const std::vector<uint8_t>& in) {
  std::vector<uint8_t> first;
  for (const int32_t strip : {kStripLines, kWholeFrame, 7}) {
    std::vector<uint8_t> inPlace = in, apart(in.size(), 0xA5);
    WorkBuffers buffers;
    buffers.stripLines = strip;
    EXPECT_TRUE(FilterFrame(f, settings, inPlace.data(), &buffers));
    EXPECT_TRUE(FilterFrame(f, settings, in.data(), apart.data(), &buffers));
    EXPECT_TRUE(apart == inPlace) << "in place and apart differ, strips of " << strip;
    if (first.empty()) first = inPlace;
    EXPECT_TRUE(inPlace == first) << "strips of " << strip << " differ from strips of "
                                  << kStripLines;
  }
  return first;
}

std::string Describe(const Layout& l, int32_t depth, int32_t w, int32_t h) {
  return std::string(l.name) + " " + std::to_string(depth) + "-bit " + std::to_string(w) + "x" +
         std::to_string(h);
}

TEST(Samples, ConversionRoundTripIsExactUpTo12BitsAndKeeps12BitsAt16) {
  for (const Layout& l : kLayouts) {
    for (int32_t depth : kDepths) {
      const FrameFormat f = Format(l, 37, 21, depth);
      const std::vector<uint8_t> in = RandomFrame(f, 7);
      std::vector<int16_t> work(WorkLineSamples(f) * f.height);
      ToWork(f, in.data(), 0, f.height, work.data());
      std::vector<uint8_t> out = in;
      FromWork(f, work.data(), 0, 0, f.height, 0, 0, out.data());
      const int32_t tolerance = depth > 12 ? 1 << (depth - 13) : 0;
      for (int32_t i = 0; i < f.planeCount; ++i)
        for (int32_t r = 0; r < f.planes[i].height; ++r)
          for (int32_t x = 0; x < f.planes[i].width; ++x)
            ASSERT_LE(
                std::abs(Sample(f, out, f.planes[i], r, x) - Sample(f, in, f.planes[i], r, x)),
                tolerance)
                << Describe(l, depth, f.width, f.height) << " plane " << i << " at " << x << ","
                << r;
    }
  }
}

TEST(Samples, WorkSamplesUseThePlugInScale) {
  // Luma black 0 and 8-bit white 4080; chroma centred on 0; 16-bit white rounds to 4096.
  struct Case {
    int32_t depth, code;
    bool chroma;
    int16_t work;
  };
  const Case cases[] = {{8, 0, false, 0},        {8, 255, false, 4080},   {8, 128, true, 0},
                        {8, 0, true, -2048},     {10, 1023, false, 4092}, {10, 512, true, 0},
                        {12, 4095, false, 4095}, {12, 0, true, -2048},    {16, 65535, false, 4096},
                        {16, 7, false, 0},       {16, 8, false, 1},       {16, 0, true, -2048}};
  for (const Case& c : cases) {
    const FrameFormat f = PlanarFormat(1, 1, c.depth, 2, 0, 0, false);
    std::vector<uint8_t> frame(f.frameBytes);
    SetSample(f, &frame, f.planes[c.chroma ? 1 : 0], 0, 0, c.code);
    std::vector<int16_t> work(WorkLineSamples(f));
    ToWork(f, frame.data(), 0, 1, work.data());
    EXPECT_EQ(work[c.chroma ? 1 : 0], c.work) << c.depth << "-bit code " << c.code;
  }
}

TEST(Samples, BandsCoveringThePictureGiveTheInputBitForBit) {
  const SmoothKernel kernel = SelectKernel(6, 1);
  struct Bands {
    int32_t height, top, bottom;
  };
  const Bands bands[] = {{64, 64, 0}, {41, 0, 64}, {120, 64, 64}, {97, 40, 57}};
  for (const Layout& l : kLayouts)
    for (int32_t depth : kDepths)
      for (const Bands& b : bands) {
        const FrameFormat f = Format(l, 23, b.height, depth);
        const std::vector<uint8_t> in = RandomFrame(f, 3);
        const std::vector<uint8_t> out = FilterBothWays(f, {kernel, b.top, b.bottom}, in);
        EXPECT_TRUE(out == in) << Describe(l, depth, f.width, f.height) << " bands " << b.top << ","
                               << b.bottom;
      }
}

TEST(Samples, FilteredFrameEqualsTheHostsViewThroughOneKernelCall) {
  // Heights around the strips the tool works in, odd sizes, and bands that split 4:2:0 rows.
  struct Case {
    int32_t width, height, top, bottom, tap, mmx;
  };
  const Case cases[] = {{33, 300, 0, 0, 6, 1}, {20, 257, 3, 5, 2, 1}, {17, 129, 64, 0, 4, 0},
                        {9, 5, 0, 0, 6, 1},    {40, 1, 0, 0, 1, 0},   {12, 256, 0, 64, 0, 1},
                        {31, 135, 1, 2, 3, 1}, {6, 142, 7, 0, 5, 0}};
  for (const Layout& l : kLayouts)
    for (int32_t depth : kDepths)
      for (const Case& c : cases) {
        const FrameFormat f = Format(l, c.width, c.height, depth);
        const std::vector<uint8_t> in = RandomFrame(f, static_cast<uint32_t>(c.height));
        const SmoothKernel kernel = SelectKernel(c.tap, c.mmx);
        const std::vector<uint8_t> out = FilterBothWays(f, {kernel, c.top, c.bottom}, in);
        const std::vector<uint8_t> expected = HostModel(f, l.hShift, in, kernel, c.top, c.bottom);
        ASSERT_TRUE(out == expected) << Describe(l, depth, f.width, f.height) << " tap " << c.tap
                                     << " mmx " << c.mmx << " bands " << c.top << "," << c.bottom;
      }
}

// Lines filtered in pieces, as slice threads filter them, each piece from the whole frame into
// one output filled with other bytes: every byte as from one call over the frame, whatever the
// pieces' borders (within a strip, at its border, near the bands, an odd last line).
TEST(Samples, LinesFilteredInPiecesEqualTheWholeFrame) {
  struct Case {
    int32_t width, height, top, bottom;
    std::vector<int32_t> borders;  // between the pieces, even
  };
  const Case cases[] = {{19, 300, 0, 0, {2, 128, 130, 260}},
                        {8, 257, 5, 9, {4, 6, 10, 250}},
                        {13, 41, 40, 0, {20}},
                        {6, 9, 0, 64, {2, 4, 6, 8}}};
  const SmoothKernel kernel = SelectKernel(6, 0);
  for (const Layout& l : kLayouts)
    for (int32_t depth : kDepths)
      for (const Case& c : cases) {
        const FrameFormat f = Format(l, c.width, c.height, depth);
        const std::vector<uint8_t> in = RandomFrame(f, 5);
        const FilterSettings settings{kernel, c.top, c.bottom};
        const std::vector<uint8_t> whole = FilterBothWays(f, settings, in);
        std::vector<uint8_t> pieces(in.size(), 0xA5);
        int32_t first = 0;
        std::vector<int32_t> ends = c.borders;
        ends.push_back(c.height);
        for (int32_t end : ends) {
          WorkBuffers buffers;
          ASSERT_TRUE(FilterLines(f, settings, in.data(), pieces.data(), first, end, &buffers));
          first = end;
        }
        ASSERT_TRUE(pieces == whole) << Describe(l, depth, f.width, f.height);
      }
}

// A 4:2:2 picture packed as Y0 Cb Y1 Cr comes out as the same picture stored planar does.
TEST(Samples, PackedYuv422EqualsPlanar422) {
  const FrameFormat packed = PackedYuv422Format(38, 70);
  const FrameFormat planar = PlanarFormat(38, 70, 8, 2, 1, 0, false);
  ASSERT_EQ(packed.frameBytes, planar.frameBytes);
  ASSERT_EQ(WorkLineSamples(packed), WorkLineSamples(planar));
  const std::vector<uint8_t> in = RandomFrame(planar, 9);
  auto pack = [&](const std::vector<uint8_t>& from) {
    std::vector<uint8_t> to(packed.frameBytes);
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t r = 0; r < 70; ++r)
        for (int32_t x = 0; x < planar.planes[i].width; ++x)
          SetSample(packed, &to, packed.planes[i], r, x,
                    Sample(planar, from, planar.planes[i], r, x));
    return to;
  };
  const FilterSettings settings{SelectKernel(2, 1), 3, 1};
  EXPECT_TRUE(FilterBothWays(packed, settings, pack(in)) ==
              pack(FilterBothWays(planar, settings, in)));
  EXPECT_EQ(Sample(packed, pack(in), packed.planes[2], 1, 4), in[planar.planes[2].offset + 19 + 4]);
}

TEST(Samples, AlphaAndPaddingArePassedThrough) {
  const FrameFormat f = InterleavedFormat(5, 30, 16, 4);
  const std::vector<uint8_t> in = RandomFrame(f, 11);
  const std::vector<uint8_t> out = FilterBothWays(f, {SelectKernel(6, 1), 0, 0}, in);
  for (int32_t r = 0; r < f.height; ++r)
    for (int32_t x = 0; x < f.width; ++x)
      ASSERT_EQ(Sample(f, out, f.planes[3], r, x), Sample(f, in, f.planes[3], r, x));
}

// The same conversion through the plain and the wide rows into two buffers of `size` elements
// filled alike beforehand: true when both leave the same contents, also after the row.
template <typename T, typename Convert>
bool SameFromBoth(size_t size, Convert convert) {
  std::vector<T> plain(size, static_cast<T>(0x5A5A)), wide(size, static_cast<T>(0x5A5A));
  convert(kPlainRows, plain.data());
  convert(kWideRows, wide.data());
  return plain == wide;
}

// Every length from 0 to a few AVX2 vectors (32 8-bit codes or 16 samples to a vector) at odd
// offsets into the rows: the vector loops and their remainders give the plain rows' samples and
// write nothing beyond the row.
TEST(Samples, WideRowsMatchThePlainRowsAtEveryLengthAndOffset) {
  if (!PathAvailable(kWideSamplesPath)) GTEST_SKIP() << "this processor lacks the wide rows' path";
  constexpr int32_t kLongest = 4 * 32 + 3, kSlack = 8;
  constexpr size_t kRow = 4 * (kLongest + kSlack);  // elements of any row, step 4 included
  std::mt19937 random(5);
  std::vector<uint8_t> codes(2 * kRow);
  for (uint8_t& c : codes) c = static_cast<uint8_t>(random());
  // Work samples within +-8191: all that a kernel makes of converted samples.
  auto work = [&random] {
    std::vector<int16_t> v(kRow);
    for (int16_t& s : v) s = static_cast<int16_t>(static_cast<int32_t>(random() % 16383) - 8191);
    return v;
  };
  const std::vector<int16_t> a = work(), b = work();
  for (int32_t n = 0; n <= kLongest; ++n)
    for (const int32_t at : {0, 1, 3})  // in bytes for 8-bit rows, in samples for 16-bit ones
      for (const int32_t step : {1, 3, 4}) {
        SCOPED_TRACE("length " + std::to_string(n) + ", offset " + std::to_string(at) + ", step " +
                     std::to_string(step));
        const uint8_t* in = codes.data() + at;
        const uint8_t* in16 = codes.data() + 2 * at;
        for (const int32_t centre : {0, 128}) {
          ASSERT_TRUE(SameFromBoth<int16_t>(
              kRow,
              [&](const RowConverters& r, int16_t* out) { r.in8(in, step, n, centre, out + at); }))
              << "in8, centre " << centre;
          for (const int16_t* second : {static_cast<const int16_t*>(nullptr), b.data() + at})
            ASSERT_TRUE(SameFromBoth<uint8_t>(kRow,
                                              [&](const RowConverters& r, uint8_t* out) {
                                                r.out8(a.data() + at, second, n, centre, out + at,
                                                       step);
                                              }))
                << "out8, centre " << centre << (second ? ", two lines" : "");
        }
        if (step >= 3) {
          ASSERT_TRUE(SameFromBoth<int16_t>(kRow, [&](const RowConverters& r, int16_t* out) {
            r.inRgb8(in, step, n, out + at);
          })) << "inRgb8";
          ASSERT_TRUE(SameFromBoth<uint8_t>(kRow, [&](const RowConverters& r, uint8_t* out) {
            r.outRgb8(a.data() + at, n, step, in, out + at);
          })) << "outRgb8";
        }
        for (const int32_t depth : {10, 16}) {
          const int32_t centre = 1 << (depth - 1), top = (1 << depth) - 1;
          const Scale down = depth > 12 ? Scale{0, 8, 4} : Scale{2, 0, 0};
          const Scale up = depth > 12 ? Scale{3, 0, 0} : Scale{0, 4, 3};
          ASSERT_TRUE(SameFromBoth<int16_t>(kRow,
                                            [&](const RowConverters& r, int16_t* out) {
                                              r.in16(in16, step, n, centre, down, out + at);
                                            }))
              << "in16, depth " << depth;
          for (const int16_t* second : {static_cast<const int16_t*>(nullptr), b.data() + at})
            ASSERT_TRUE(SameFromBoth<uint8_t>(2 * kRow,
                                              [&](const RowConverters& r, uint8_t* out) {
                                                r.out16(a.data() + at, second, n, centre, top, up,
                                                        out + 2 * at, step);
                                              }))
                << "out16, depth " << depth << (second ? ", two lines" : "");
        }
      }
}

// Each limit at its value and one past it: 32768 on a side, 2^25 pixels.
TEST(Samples, SizeLimits) {
  const struct {
    int64_t width, height;
    bool sane;
  } cases[] = {
      {1, 1, true},        {7680, 4320, true},   {0, 10, false},      {10, -1, false},
      {32768, 1, true},    {32769, 1, false},    {1, 32768, true},    {1, 32769, false},
      {32768, 1024, true}, {32768, 1025, false}, {1024, 32768, true}, {1025, 32768, false},
      {8192, 4096, true},  {8193, 4096, false},  {4096, 8192, true},  {4096, 8193, false},
  };
  EXPECT_EQ(kMaxSide, 32768);
  EXPECT_EQ(kMaxPixels, int64_t{1} << 25);
  for (const auto& c : cases)
    EXPECT_EQ(SizeIsSane(c.width, c.height), c.sane) << c.width << "x" << c.height;
}

}  // namespace
}  // namespace rerezez
