// An 8-bit grey picture as a PNG file, for the host stand-in's demo: the host is 32-bit code
// and links no picture library, so it writes the file itself, uncompressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerezez::host {

// `pixels` holds `height` rows of `width` samples, top row first. The file's deflate stream
// stores the rows without compressing them.
std::string GreyPng(const std::vector<uint8_t>& pixels, int32_t width, int32_t height);

}  // namespace rerezez::host
