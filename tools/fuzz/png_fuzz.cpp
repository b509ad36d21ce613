// libFuzzer target: any bytes as a PNG picture, decoded, filtered and encoded again.
#include <cstdint>
#include <vector>

#include "controls/controls.h"
#include "samples/picture.h"
#include "tools/png_io.h"

using namespace rerezez;
using namespace rerezez::tool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PngPicture picture;
  if (!ReadPng(data, size, &picture).empty()) return 0;
  WorkBuffers buffers;
  FilterFrame(picture.format, {SelectKernel(6, 1), 0, 0}, picture.pixels.data(), &buffers);
  std::vector<uint8_t> file;
  WritePng(picture, &file);
  return 0;
}
