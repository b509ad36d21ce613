// The filter as the editor lists it. All of it is fixed when the DLL is built and never
// written: the editor expects the descriptor in writable storage, so it is not const.
#include <cstddef>

#include "plugin/plugin.h"

namespace {

// Shift-JIS bytes: "上" and "下".
const char* const kTrackNames[3] = {"tap", "\x8F\xE3", "\x89\xBA"};
const char* const kCheckNames[1] = {"MMX"};
// The defaults and the minima are two arrays, even with equal contents.
int32_t trackDefaults[3] = {0, 0, 0};
int32_t trackMinima[3] = {0, 0, 0};
int32_t trackMaxima[3] = {6, 64, 64};
int32_t checkDefaults[1] = {1};

FilterDescriptor descriptor = {
    0x40000,
    {0, 0},
    "Ridizozu",
    3,
    kTrackNames,
    trackDefaults,
    trackMinima,
    trackMaxima,
    1,
    kCheckNames,
    checkDefaults,
    ProcessFrame,
    {},
    "rerezez by Dezurer, ver1.2",
    {},
};

}  // namespace

extern "C" FilterDescriptor* GetFilterTable() {
  return &descriptor;
}
