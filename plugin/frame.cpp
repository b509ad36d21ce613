// The frame callback: from the controls' current values to one kernel, and the filtered
// picture handed back by exchanging the frame's two image pointers.
#include "controls/controls.h"
#include "plugin/plugin.h"

extern "C" int32_t ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
  if (instance == nullptr || frame == nullptr) return 0;
  const int32_t* track = instance->trackValues;
  const int32_t* check = instance->checkValues;
  if (track == nullptr || check == nullptr) return 0;
  // Values outside the controls' ranges would pick no kernel, or the wrong one: refused.
  if (!rerezez::ControlsInRange(track[0], check[0])) return 0;
  // The distance between the plain and the packed half is the number of "tap" positions, read
  // from the descriptor's own maximum on every call, which the editor relies on.
  const int32_t index = track[0] + (GetFilterTable()->trackMaxima[0] + 1) * check[0];
  if (index < 0 || index >= rerezez::kKernelCount) return 0;
  PixelYC* const current = frame->currentImage;
  PixelYC* const spare = frame->spareImage;
  if (rerezez::KernelTable[index](spare, current, frame->frameHeight, track[1], track[2],
                                  frame->lineStride, frame->frameWidth) != 0)
    return 0;
  frame->currentImage = spare;
  frame->spareImage = current;
  return 1;
}
