// PNG pictures in and out: grey, grey+alpha, RGB or RGBA at 8 or 16 bits per channel.
//
// Palette pictures are expanded to RGB (RGBA when the palette has transparency) and grey
// pictures of 1, 2 or 4 bits to 8 bits, so they come out in that wider form; the transparent
// colour of a grey or RGB picture (tRNS) is not carried. Interlaced pictures come out
// non-interlaced. The colour chunks gAMA, cHRM, sRGB and iCCP and the pixel size (pHYs) are
// carried to the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "samples/picture.h"

namespace rerezez::tool {

// Files larger than this are refused before they are read whole.
constexpr size_t kMaxPngBytes = size_t{1} << 30;

struct PngPicture {
  int32_t channels = 0;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
  FrameFormat format;    // rows of interleaved channels, 16-bit samples little-endian
  std::vector<uint8_t> pixels;

  // Carried chunks; each applies only when its flag is set.
  bool hasGamma = false;
  uint32_t gamma = 0;  // gAMA, times 100000
  bool hasChromaticities = false;
  uint32_t chromaticities[8] = {};  // cHRM: white x, y, red x, y, green x, y, blue x, y
  bool hasSrgb = false;
  int32_t srgbIntent = 0;
  std::string iccName;
  std::vector<uint8_t> iccProfile;  // iCCP when not empty
  bool hasPhys = false;
  uint32_t physX = 0, physY = 0;
  int32_t physUnit = 0;
};

// Whether the bytes start with the PNG signature.
bool LooksLikePng(const uint8_t* data, size_t size);

// A picture of the given size and channels, all samples 0 (for pictures made from scratch).
PngPicture NewPngPicture(int32_t width, int32_t height, int32_t depth, int32_t channels);

// Decodes a whole PNG file. Returns "" or what is wrong.
std::string ReadPng(const uint8_t* data, size_t size, PngPicture* picture);

// Encodes a picture. Returns "" or what went wrong.
std::string WritePng(const PngPicture& picture, std::vector<uint8_t>* file);

}  // namespace rerezez::tool
