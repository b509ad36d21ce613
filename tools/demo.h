// `rerezez demo`: a synthetic interlaced picture and what every filter length makes of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/png_io.h"

namespace rerezez::tool {

// Two fields of a moving scene woven into one 8-bit RGB frame: the even lines show the scene
// one field earlier than the odd lines, so whatever moves is combed. Fine vertical stripes that
// do not move give the picture horizontal detail that a vertical filter has no need to touch.
PngPicture DemoPicture();

// The energy of the line-alternating component: the mean over every filtered sample of lines
// 1 to height - 2 of ((2 x - above - below) / 4)^2, in code values squared. A comb of amplitude
// a (lines alternating between m + a and m - a) has energy a^2; a picture that is smooth from
// line to line has almost none.
double CombEnergy(const PngPicture& picture);

// Two pictures of the same size next to each other, each enlarged `zoom` times, with a dark gap.
PngPicture SideBySide(const PngPicture& left, const PngPicture& right, int32_t zoom);

// Writes the pictures into `folder` (created if missing) and reports on `report`. Returns the
// exit status.
int RunDemo(const std::string& folder, std::FILE* report);

}  // namespace rerezez::tool
