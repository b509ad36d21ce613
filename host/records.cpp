/*
 * Builds the records a frame callback works on and compares their state before and after the call.
 * Words start as fillers carrying their own index and the named ones are then overwritten, so a
 * stray write shows up as a difference.
 */
#include "host/records.h"

#include <cstdio>
#include <utility>

namespace rerezez::host {

// Copying a FrameCall gives the copy new vector buffers but the old addresses, so call this again
// on a copy that is to be used.
void PointAtValues(FrameCall* call) {
  call->instance[kTrackValues] = AddressOf(call->trackValues.data());
  call->instance[kCheckValues] = AddressOf(call->checkValues.data());
}

FrameCall MakeFrameCall(std::vector<int32_t> trackValues, std::vector<int32_t> checkValues,
                        const void* currentImage, const void* spareImage, int32_t width,
                        int32_t height, int32_t stride) {
  FrameCall call;
  call.trackValues = std::move(trackValues);
  call.checkValues = std::move(checkValues);
  for (int i = 0; i < kInstanceWords; ++i) call.instance[i] = InstanceFiller(i);
  for (int i = 0; i < kFrameWords; ++i) call.frame[i] = FrameFiller(i);
  // Must follow the filler loop, which would overwrite these addresses; returning the call by move
  // keeps the buffers, so they stay valid.
  PointAtValues(&call);
  call.frame[kCurrentImage] = AddressOf(currentImage);
  call.frame[kSpareImage] = AddressOf(spareImage);
  call.frame[kFrameWidth] = static_cast<uint32_t>(width);
  call.frame[kFrameHeight] = static_cast<uint32_t>(height);
  call.frame[kLineStride] = static_cast<uint32_t>(stride);
  return call;
}

std::string RecordChanges(const FrameCall& before, const FrameCall& after, uint32_t result) {
  if (result != 0 && result != 1)
    return "the frame callback returned " + std::to_string(result) + ", neither 0 nor 1";
  std::string changes;
  auto note = [&changes](const std::string& what) {
    changes += (changes.empty() ? "" : "; ") + what;
  };
  // Includes both value pointers, so re-pointing only one of the two records is reported as a
  // change.
  for (int i = 0; i < kInstanceWords; ++i)
    if (after.instance[i] != before.instance[i])
      note("FilterInstance word " + std::to_string(i) + " changed");
  if (after.trackValues != before.trackValues) note("track values changed");
  if (after.checkValues != before.checkValues) note("check values changed");
  for (int i = 0; i < kFrameWords; ++i) {
    uint32_t expected = before.frame[i];
    // With words 1 and 2 holding A and B before, result 1 expects B and A.
    if (result == 1 && i == kCurrentImage) expected = before.frame[kSpareImage];
    if (result == 1 && i == kSpareImage) expected = before.frame[kCurrentImage];
    if (after.frame[i] != expected) {
      char text[96];
      std::snprintf(text, sizeof text, "FrameInfo word %d is 0x%08X, expected 0x%08X", i,
                    after.frame[i], expected);
      note(text);
    }
  }
  return changes;
}

}  // namespace rerezez::host
