// The PNG reader and writer: the layouts it keeps, the ones it widens, the chunks it carries and
// the files it refuses.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <random>
#include <string>
#include <vector>

#include "tools/png_io.h"

namespace rerezez::tool {
namespace {

// The seed comes from the width and channel count alone, so a given layout has the same bytes on
// each run and a failure can be repeated. For 13 wide and 1 channel it is 13 * 31 + 1 = 404. At 16
// bits both bytes of a sample are random, so a lost low byte shows up.
PngPicture RandomPicture(int32_t width, int32_t height, int32_t depth, int32_t channels) {
  PngPicture p = NewPngPicture(width, height, depth, channels);
  std::mt19937 random(static_cast<uint32_t>(width * 31 + channels));
  for (uint8_t& b : p.pixels) b = static_cast<uint8_t>(random());
  return p;
}

// A PNG made with libpng directly, in layouts that the tool does not write itself.
struct RawPng {
  // The defaults describe an 8-bit grey picture without interlacing, as colour type 0 is grey in
  // PNG. A vector below that stays empty means that its chunk is not written.
  int width = 0, height = 0, colourType = 0, bitDepth = 8, interlace = PNG_INTERLACE_NONE;
  std::vector<std::vector<uint8_t>> rows;  // as libpng takes them (big-endian, packed bits)
  std::vector<png_color> palette;
  std::vector<uint8_t> transparency;         // of the palette entries
  std::vector<png_color_16> transparentColour;  // grey and RGB: the one colour
};

// libpng calls this for each piece of output. The pointer it hands back is the vector given to
// png_set_write_fn, so the file grows there in order.
void AppendBytes(png_structp png, png_bytep bytes, size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + count);
}

// Errors in libpng leave by longjmp, which runs no destructors. The function therefore creates no
// C++ objects of its own: the row pointers and the output belong to the caller.
bool EncodeRaw(const RawPng& raw, png_bytepp rows, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 on the first pass and non-zero when libpng jumps back after an error. Both
  // pointers are set before it and not changed until they are destroyed, so they are still valid
  // in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, nullptr);
  png_set_IHDR(png, info, raw.width, raw.height, raw.bitDepth, raw.colourType, raw.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!raw.palette.empty())
    png_set_PLTE(png, info, raw.palette.data(), static_cast<int>(raw.palette.size()));
  // tRNS has two forms: a list of alpha values for palette entries, or one colour for grey and
  // RGB. A test fills the vector that suits its colour type.
  if (!raw.transparency.empty())
    png_set_tRNS(png, info, raw.transparency.data(), static_cast<int>(raw.transparency.size()),
                 nullptr);
  if (!raw.transparentColour.empty())
    png_set_tRNS(png, info, nullptr, 0, raw.transparentColour.data());
  // This writes the chunks set so far, so the header, palette and transparency must be set before
  // it.
  png_write_info(png, info);
  // Takes the whole picture at once, and libpng runs the seven Adam7 passes itself if interlacing
  // is on.
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Taken by value because libpng wants pointers to non-const rows; they point into this copy, which
// lives until the file is complete. EXPECT is used since ASSERT cannot stand in a function that
// returns a value.
std::vector<uint8_t> Encode(RawPng raw) {
  std::vector<png_bytep> rows;
  for (auto& r : raw.rows) rows.push_back(r.data());
  std::vector<uint8_t> out;
  EXPECT_TRUE(EncodeRaw(raw, rows.data(), &out));
  return out;
}

// Shifts by 24, 16, 8 and 0, so 0x01020304 becomes the bytes 01 02 03 04. The caller provides room
// for four bytes.
void PutBigEndian(uint32_t v, uint8_t* at) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A chunk with its length and checksum: type, data, CRC of both.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  // Twelve bytes surround the data: four each for length, type and checksum. An IHDR with 13 bytes
  // of data takes 25, with its checksum at offset 8 + 13 = 21.
  std::vector<uint8_t> chunk(12 + data.size());
  PutBigEndian(static_cast<uint32_t>(data.size()), chunk.data());
  std::copy(type, type + 4, chunk.begin() + 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  // The length field is not part of the checksum, so the sum starts at offset 4 and covers the
  // type's four bytes and the data.
  PutBigEndian(
      static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4))),
      chunk.data() + 8 + data.size());
  return chunk;
}

std::string Read(const std::vector<uint8_t>& file, PngPicture* p) {
  return ReadPng(file.data(), file.size(), p);
}

TEST(ToolPng, EveryLayoutSurvivesARoundTrip) {
  for (int32_t depth : {8, 16})
    for (int32_t channels = 1; channels <= 4; ++channels) {
      // Odd sides, and a width that is no multiple of 4 or 8, so that a row length rounded up
      // somewhere would shift the pixels.
      const PngPicture in = RandomPicture(13, 7, depth, channels);
      std::vector<uint8_t> file;
      ASSERT_EQ(WritePng(in, &file), "");
      PngPicture out;
      ASSERT_EQ(Read(file, &out), "") << depth << " bits, " << channels << " channels";
      EXPECT_EQ(out.channels, channels);
      EXPECT_EQ(out.format.depth, depth);
      EXPECT_EQ(out.format.width, 13);
      EXPECT_EQ(out.format.height, 7);
      EXPECT_EQ(out.pixels, in.pixels) << depth << " bits, " << channels << " channels";
    }
}

TEST(ToolPng, SixteenBitSamplesAreBigEndianInTheFileAndLittleEndianInMemory) {
  RawPng raw;
  raw.width = 1;
  raw.height = 1;
  raw.colourType = PNG_COLOR_TYPE_GRAY;
  raw.bitDepth = 16;
  // A round trip cannot show the byte order, since a reader and a writer that both forgot to swap
  // would still agree. Here libpng stores 0x1234 high byte first, and the reader must give 0x34,
  // 0x12.
  raw.rows = {{0x12, 0x34}};
  PngPicture p;
  ASSERT_EQ(Read(Encode(raw), &p), "");
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{0x34, 0x12}));
}

TEST(ToolPng, ColourChunksAreCarried) {
  PngPicture in = RandomPicture(4, 4, 8, 3);
  in.hasGamma = true;
  in.gamma = 45455;
  in.hasChromaticities = true;
  // Eight different values, so that any two swapped on the way are noticed. The two densities
  // below differ for the same reason.
  const uint32_t chrm[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
  std::copy(chrm, chrm + 8, in.chromaticities);
  in.hasPhys = true;
  in.physX = 2835;
  in.physY = 5670;
  in.physUnit = PNG_RESOLUTION_METER;
  std::vector<uint8_t> file;
  ASSERT_EQ(WritePng(in, &file), "");
  PngPicture out;
  ASSERT_EQ(Read(file, &out), "");
  EXPECT_TRUE(out.hasGamma);
  EXPECT_EQ(out.gamma, 45455u);
  EXPECT_TRUE(out.hasChromaticities);
  EXPECT_TRUE(std::equal(chrm, chrm + 8, out.chromaticities));
  EXPECT_TRUE(out.hasPhys);
  EXPECT_EQ(out.physX, 2835u);
  EXPECT_EQ(out.physY, 5670u);
  // A chunk that was not written must not be reported as present.
  EXPECT_FALSE(out.hasSrgb);

  PngPicture srgb = RandomPicture(4, 4, 8, 3);
  srgb.hasSrgb = true;
  // The perceptual intent has the value 0, so only the flag tells it from a picture without the
  // chunk.
  srgb.srgbIntent = PNG_sRGB_INTENT_PERCEPTUAL;
  ASSERT_EQ(WritePng(srgb, &file), "");
  ASSERT_EQ(Read(file, &out), "");
  EXPECT_TRUE(out.hasSrgb);
  EXPECT_EQ(out.srgbIntent, PNG_sRGB_INTENT_PERCEPTUAL);
}

TEST(ToolPng, NarrowLayoutsAreWidened) {
  RawPng palette;
  palette.width = 3;
  palette.height = 1;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{10, 20, 30}, {40, 50, 60}};
  // One byte per pixel, each an index: entry 1, entry 0, entry 1.
  palette.rows = {{1, 0, 1}};
  PngPicture p;
  ASSERT_EQ(Read(Encode(palette), &p), "");
  EXPECT_EQ(p.channels, 3);
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{40, 50, 60, 10, 20, 30, 40, 50, 60}));

  // Only entry 0 gets an alpha value. PNG lets the list be shorter than the palette, and entries
  // beyond it are opaque, hence 255 for entry 1.
  palette.transparency = {128};
  ASSERT_EQ(Read(Encode(palette), &p), "");
  EXPECT_EQ(p.channels, 4);
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{40, 50, 60, 255, 10, 20, 30, 128, 40, 50, 60, 255}));

  // A transparent grey or RGB colour: an alpha channel, so that the picture stays transparent
  // where it was.
  RawPng grey;
  grey.width = 3;
  grey.height = 1;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  grey.rows = {{7, 0, 7}};
  // Samples of 7 become fully transparent but keep their value, and the 0 between them gets alpha
  // 255.
  grey.transparentColour = {{.index = 0, .red = 0, .green = 0, .blue = 0, .gray = 7}};
  ASSERT_EQ(Read(Encode(grey), &p), "");
  EXPECT_EQ(p.channels, 2);
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{7, 0, 0, 255, 7, 0}));

  RawPng rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.colourType = PNG_COLOR_TYPE_RGB;
  rgb.rows = {{1, 2, 3, 4, 5, 6}};
  rgb.transparentColour = {{.index = 0, .red = 4, .green = 5, .blue = 6, .gray = 0}};
  ASSERT_EQ(Read(Encode(rgb), &p), "");
  EXPECT_EQ(p.channels, 4);
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 0}));

  RawPng bits;
  bits.width = 5;
  bits.height = 1;
  bits.colourType = PNG_COLOR_TYPE_GRAY;
  bits.bitDepth = 1;
  // The leftmost pixel is the highest bit, so the five pixels are 1, 0, 1, 1, 0 and the last three
  // bits are padding. Widening to 8 bits must also stretch the range: 1 becomes 255, not 1.
  bits.rows = {{0b10110000}};
  ASSERT_EQ(Read(Encode(bits), &p), "");
  EXPECT_EQ(p.channels, 1);
  EXPECT_EQ(p.format.depth, 8);
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{255, 0, 255, 255, 0}));
}

TEST(ToolPng, InterlacedPicturesReadLikePlainOnes) {
  RawPng raw;
  // Neither side is a multiple of 8, the Adam7 block size, so the passes end in incomplete blocks.
  raw.width = 11;
  raw.height = 9;
  raw.colourType = PNG_COLOR_TYPE_RGB;
  std::mt19937 random(3);
  for (int y = 0; y < raw.height; ++y) {
    raw.rows.emplace_back(3 * raw.width);
    for (uint8_t& b : raw.rows.back()) b = static_cast<uint8_t>(random());
  }
  PngPicture plain, interlaced;
  ASSERT_EQ(Read(Encode(raw), &plain), "");
  raw.interlace = PNG_INTERLACE_ADAM7;
  ASSERT_EQ(Read(Encode(raw), &interlaced), "");
  EXPECT_EQ(interlaced.pixels, plain.pixels);
}

// The size limits exactly and one past: a header of a size within them gets as far as the
// picture data (here none), one beyond them is refused for its size.
TEST(ToolPng, SizeLimitsHoldExactlyAtTheirValue) {
  struct Case {
    uint32_t width, height;
    bool taken;
  };
  // 32768 x 1024 is exactly 2^25 pixels and is taken. 32769 x 1 has few pixels but too long a
  // side; 32768 x 1025 and 8193 x 4096 have sides within the limit but too many pixels.
  const Case cases[] = {{32768, 1024, true}, {32769, 1, false},    {1, 32768, true},
                        {1, 32769, false},   {32768, 1025, false}, {8192, 4096, true},
                        {8193, 4096, false}, {4096, 8193, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> d = {0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0};  // 8-bit grey
    PutBigEndian(c.width, d.data());
    PutBigEndian(c.height, d.data() + 4);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Built by hand, so that no row needs megabytes of picture data. The checksums are right,
    // which leaves the size as the only thing that can be wrong with the header.
    for (const auto& chunk : {Chunk("IHDR", d), Chunk("IDAT", {}), Chunk("IEND", {})})
      file.insert(file.end(), chunk.begin(), chunk.end());
    PngPicture p;
    const std::string error = Read(file, &p);
    EXPECT_EQ(error.find("is too large") == std::string::npos, c.taken)
        << c.width << "x" << c.height << ": " << error;
    // With no picture data even a size within the limits must end in an error, only a different
    // one.
    EXPECT_FALSE(error.empty());
  }
}

TEST(ToolPng, BrokenFilesAreRefusedWithAReason) {
  std::vector<uint8_t> good;
  ASSERT_EQ(WritePng(RandomPicture(40, 30, 8, 3), &good), "");
  const std::vector<uint8_t> signature(good.begin(), good.begin() + 8);

  std::vector<uint8_t> badCrc = good;
  // The checksum follows 8 bytes of signature, 4 of length, 4 of type and 13 of data: offset 29.
  badCrc[29] ^= 0xFF;  // the IHDR checksum

  auto ihdr = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> d = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    PutBigEndian(w, d.data());
    PutBigEndian(h, d.data() + 4);
    return Chunk("IHDR", d);
  };
  // The chunks carry valid checksums, so the file gets past that check and is refused for its
  // size.
  std::vector<uint8_t> huge = signature;
  for (const auto& c : {ihdr(100000, 100000), Chunk("IDAT", {}), Chunk("IEND", {})})
    huge.insert(huge.end(), c.begin(), c.end());

  struct Case {
    std::vector<uint8_t> file;
    const char* message;
  };
  const Case cases[] = {
      {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG picture"},
      {{}, "not a PNG picture"},
      {signature, "bad PNG: the file is truncated"},
      {std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "bad PNG: "},
      {badCrc, "bad PNG: "},
      {huge, "picture size 100000x100000 is too large"},
  };
  for (const Case& c : cases) {
    PngPicture p;
    const std::string error = Read(c.file, &p);
    EXPECT_NE(error.find(c.message), std::string::npos)
        << "expected \"" << c.message << "\", got \"" << error << "\"";
  }
}

}  // namespace
}  // namespace rerezez::tool
