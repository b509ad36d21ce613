// The host stand-in's PNG writer, built natively and read back through libpng (the tool's
// reader): the 32-bit host has no picture library to check its own files with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/png.h"
#include "tools/png_io.h"

namespace rerezez {
namespace {

TEST(HostPng, GreyPicturesReadBackSampleForSample) {
  // One pixel, a few rows, and rows (each a filter byte and its samples) that exactly fill one
  // stored block of 65535 bytes, one byte more, and several blocks.
  const struct {
    int32_t width, height;
  } sizes[] = {{1, 1}, {7, 3}, {254, 257}, {32767, 2}, {640, 360}};
  for (const auto& size : sizes) {
    std::vector<uint8_t> grey(size_t{1} * size.width * size.height);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 37 + i / 251);
    const std::string file = host::GreyPng(grey, size.width, size.height);
    tool::PngPicture read;
    const std::string error =
        tool::ReadPng(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &read);
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    ASSERT_EQ(error, "") << name;
    EXPECT_EQ(read.channels, 1) << name;
    EXPECT_EQ(read.format.depth, 8) << name;
    EXPECT_EQ(read.format.width, size.width) << name;
    EXPECT_EQ(read.format.height, size.height) << name;
    EXPECT_TRUE(read.pixels == grey) << name;
  }
}

}  // namespace
}  // namespace rerezez
