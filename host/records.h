// The editor's records for one call of the frame callback, and the check of what a call did to
// them. Plain code shared by the host stand-in and the Windows test program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/pe_image.h"

namespace rerezez::host {

// The editor's records for one call of the frame callback. Words that the plug-in interface
// does not name hold recognisable values, so that a callback writing them is caught.
constexpr int kInstanceWords = 32;  // FilterInstance: trackValues at +0x44, checkValues at +0x48
constexpr int kFrameWords = 16;     // FrameInfo: five words at +0x04 to +0x14
enum InstanceWord : int { kTrackValues = 17, kCheckValues = 18 };
enum FrameWord : int {
  kCurrentImage = 1,
  kSpareImage = 2,
  kFrameWidth = 3,
  kFrameHeight = 4,
  kLineStride = 5,
};
constexpr uint32_t InstanceFiller(int word) {
  return 0xF11E0000u + static_cast<uint32_t>(word);
}
constexpr uint32_t FrameFiller(int word) {
  return 0xF4A3E000u + static_cast<uint32_t>(word);
}

struct FrameCall {
  std::vector<int32_t> trackValues, checkValues;
  std::array<uint32_t, kInstanceWords> instance;
  std::array<uint32_t, kFrameWords> frame;
};

// Records for a call with the given control values, images and geometry.
FrameCall MakeFrameCall(std::vector<int32_t> trackValues, std::vector<int32_t> checkValues,
                        const void* currentImage, const void* spareImage, int32_t width,
                        int32_t height, int32_t stride);

// Points the instance's value words at the call's own control values.
void PointAtValues(FrameCall* call);

// Checks what a call did to the records against their state before it: on result 1 the two
// image pointers exchanged and nothing else, on result 0 nothing at all. Empty when all is well.
std::string RecordChanges(const FrameCall& before, const FrameCall& after, uint32_t result);

}  // namespace rerezez::host
