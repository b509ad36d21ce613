// The frame callback: from the controls' current values to one kernel, and the filtered
// picture handed back by exchanging the frame's two image pointers.
#include "plugin/plugin.h"

const SmoothKernel KernelTable[kKernelCount] = {
    Smooth3,    Smooth5,    Smooth7,    Smooth9,    Smooth11,    Smooth13,    Smooth15,
    Smooth3Mmx, Smooth5Mmx, Smooth7Mmx, Smooth9Mmx, Smooth11Mmx, Smooth13Mmx, Smooth15Mmx,
};

SmoothKernel SelectKernel(int32_t tapIndex, int32_t useMmx) {
  // The distance between the scalar and the packed half is the number of "tap" positions.
  const int32_t positions = GetFilterTable()->trackMaxima[0] + 1;
  if (tapIndex < 0 || tapIndex >= positions || (useMmx != 0 && useMmx != 1)) return nullptr;
  const int32_t index = tapIndex + positions * useMmx;
  return index < kKernelCount ? KernelTable[index] : nullptr;
}

extern "C" int32_t ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
  if (instance == nullptr || frame == nullptr) return 0;
  const int32_t* track = instance->trackValues;
  const int32_t* check = instance->checkValues;
  if (track == nullptr || check == nullptr) return 0;
  const SmoothKernel kernel = SelectKernel(track[0], check[0]);
  if (kernel == nullptr) return 0;
  PixelYC* const current = frame->currentImage;
  PixelYC* const spare = frame->spareImage;
  if (kernel(spare, current, frame->frameHeight, track[1], track[2], frame->lineStride,
             frame->frameWidth) != 0)
    return 0;
  frame->currentImage = spare;
  frame->spareImage = current;
  return 1;
}
