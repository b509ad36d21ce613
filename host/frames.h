// Frames as the editor holds them, in files: raw pictures of three little-endian int16 samples
// per pixel, pushed one after another through a filter's frame callback, plus the built-in
// interlaced test picture and a viewable PGM of a picture's luma.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "host/filter_host.h"

namespace rerezez::host {

struct Geometry {
  int32_t width = 0, height = 0, stride = 0;  // pixels per line, lines, pixels per stored line
  uint64_t FrameBytes() const { return uint64_t{6} * static_cast<uint64_t>(stride) * height; }
};

// "WxH" or "WxH:STRIDE", with 1 <= W <= STRIDE, H >= 1 and a frame no larger than 2^31 - 1 bytes.
bool ParseSize(std::string_view text, Geometry* geometry, std::string* error);

// The number of whole frames in the file at `path`; false with a reason when it is no regular
// file, holds no frame or ends inside one.
bool CountFrames(const std::string& path, const Geometry& geometry, uint64_t* frames,
                 std::string* error);

// The current value of each control, in descriptor order.
struct ControlValues {
  std::vector<int32_t> tracks, checks;
};
ControlValues DefaultValues(const FilterDescription& description);

// Pushes `frameCount` frames from `in` through the filter and writes the current picture after
// each call to `out`. Before each call the spare buffer gets a copy of the picture, so samples
// that the filter leaves alone come out as they went in. A refused frame is passed on unfiltered
// and its number added to `refused`. Returns false with a reason on anything else that goes
// wrong: short input, a write error, or a callback that breaks the calling convention or touches
// the records other than by exchanging the two image pointers.
bool FilterFrames(const FilterDll& filter, const ControlValues& values, const Geometry& geometry,
                  std::istream& in, uint64_t frameCount, std::ostream& out,
                  std::vector<uint64_t>* refused, std::string* error);

// The demos' interlaced scene (samples/scene.h) as the editor holds it: luma from 0 to 4096,
// chroma within +-2048. Its combing is what a filter should damp.
std::vector<int16_t> MakeInterlacedFrame(const Geometry& geometry);

// The luma (first sample of each pixel) as an 8-bit grey PNG, 0..4096 mapped onto 0..255.
std::string LumaPng(const int16_t* samples, const Geometry& geometry);

}  // namespace rerezez::host
