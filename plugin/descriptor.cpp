// The filter as the editor lists it. All of it is fixed when the DLL is built and never
// written: the editor expects the descriptor in writable storage, so it is not const.
#include <cstddef>

#include "controls/controls.h"
#include "plugin/plugin.h"
#include "product.h"

namespace {

using rerezez::kBottomTrack;
using rerezez::kTapTrack;
using rerezez::kTopTrack;
using rerezez::kTracks;

// The editor shows these bytes as they are; they name the version the package carries.
constexpr char kInformation[] = "rerezez by Dezurer, ver1.2";

constexpr bool SameText(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b)
    if (*a == '\0') return true;
  return false;
}
static_assert(SameText(kInformation, "rerezez by " REREZEZ_AUTHOR ", ver" REREZEZ_VERSION),
              "the information string must name the project's version and author");

// Shift-JIS bytes: "上" and "下".
const char* const kTrackNames[3] = {"tap", "\x8F\xE3", "\x89\xBA"};
const char* const kCheckNames[1] = {"MMX"};
// The defaults and the minima are two arrays, even with equal contents.
int32_t trackDefaults[3] = {kTracks[kTapTrack].defaultValue, kTracks[kTopTrack].defaultValue,
                            kTracks[kBottomTrack].defaultValue};
int32_t trackMinima[3] = {kTracks[kTapTrack].minimum, kTracks[kTopTrack].minimum,
                          kTracks[kBottomTrack].minimum};
int32_t trackMaxima[3] = {kTracks[kTapTrack].maximum, kTracks[kTopTrack].maximum,
                          kTracks[kBottomTrack].maximum};
int32_t checkDefaults[1] = {rerezez::kMmxDefault};

FilterDescriptor descriptor = {
    0x40000,
    {0, 0},
    REREZEZ_FILTER_NAME,
    rerezez::kTrackCount,
    kTrackNames,
    trackDefaults,
    trackMinima,
    trackMaxima,
    1,
    kCheckNames,
    checkDefaults,
    ProcessFrame,
    {},
    kInformation,
    {},
};

}  // namespace

extern "C" FilterDescriptor* GetFilterTable() {
  return &descriptor;
}
