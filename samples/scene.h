// The synthetic interlaced picture that the demos filter: two fields of a moving scene, woven
// into one frame as an interlaced camera records it. Plain code, shared by the tool's demo and
// the host stand-in's.
#pragma once

#include <cstdint>
#include <vector>

namespace rerezez {

// `width` x `height` pixels of 8-bit RGB, rows packed: a sky, static stripes that get finer to
// the right, a fence of thin posts, and a ball and a striped box that move between the fields.
// Even lines show the first field, odd lines the second. The scene is drawn at 320x180 and
// stretched to the size asked for.
std::vector<uint8_t> InterlacedScene(int32_t width, int32_t height);

}  // namespace rerezez
