// The MLT filter's parameters: their names and ranges, from the editor's controls. The filter
// reads them by these names; filter_rerezez.yml describes them to the editors, and a test holds
// the two to the same names, ranges and defaults.
#pragma once

#include <cstdint>

#include "controls/controls.h"

namespace rerezez::mlt {

enum Parameter { kTap, kTop, kBottom, kMmx, kThreads, kParameterCount };

struct ParameterRange {
  const char* name;
  int32_t minimum, maximum, defaultValue;
};

// Slices the filter may split a frame's lines into: more than a machine's cores gain nothing.
inline constexpr int32_t kMaxThreads = 64;

// tap, top and bottom as the editor's track bars, mmx as its check box; threads 0 or 1 filter
// a frame on the calling thread.
inline constexpr ParameterRange kParameters[kParameterCount] = {
    {"tap", kTracks[kTapTrack].minimum, kTracks[kTapTrack].maximum,
     kTracks[kTapTrack].defaultValue},
    {"top", kTracks[kTopTrack].minimum, kTracks[kTopTrack].maximum,
     kTracks[kTopTrack].defaultValue},
    {"bottom", kTracks[kBottomTrack].minimum, kTracks[kBottomTrack].maximum,
     kTracks[kBottomTrack].defaultValue},
    {"mmx", 0, 1, kMmxDefault},
    {"threads", 0, kMaxThreads, 0},
};

// A value set outside a parameter's range counts as the nearest end.
constexpr int32_t WithinRange(Parameter p, int32_t value) {
  const ParameterRange& r = kParameters[p];
  return value < r.minimum ? r.minimum : value > r.maximum ? r.maximum : value;
}

}  // namespace rerezez::mlt
