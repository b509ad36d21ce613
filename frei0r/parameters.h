// The frei0r effect's parameters and the editor's controls they stand for. Hosts hand every
// parameter as a number from 0 to 1; each maps onto the control's positions.
#pragma once

#include <cmath>
#include <cstdint>

#include "controls/controls.h"

namespace rerezez::frei0r {

// The editor's tracks tap, top, bottom, then the MMX box.
enum Param { kTap, kTop, kBottom, kMmx, kParamCount };

// The last position of the parameter's control, which a value of 1 stands for.
constexpr int32_t LastPosition(int p) {
  return p == kMmx ? 1 : kTracks[p].maximum;
}

constexpr int32_t DefaultPosition(int p) {
  return p == kMmx ? kMmxDefault : kTracks[p].defaultValue;
}

// The control's position for a value within 0..1: round(value * last) for the tracks (halves
// away from zero), on from 0.5 for the box.
inline int32_t PositionOf(int p, double value) {
  if (p == kMmx) return value >= 0.5 ? 1 : 0;
  return static_cast<int32_t>(std::lround(value * LastPosition(p)));
}

}  // namespace rerezez::frei0r
