// What the editor sees of the plug-in: its descriptor and the records it passes to the frame
// callback. Only what builds or drives the DLL includes this; the kernel choice from the
// controls lives in controls/controls.h.
//
// The records are sequences of 32-bit words. Their layout matches the editor's only where
// pointers are 32 bits wide (the DLL and the i386 builds); 64-bit builds test the callback
// in-process with their own pointer width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"

struct FilterDescriptor {
  int32_t flags;
  int32_t reserved1[2];
  const char* name;
  int32_t trackCount;
  const char* const* trackNames;
  const int32_t* trackDefaults;
  const int32_t* trackMinima;
  const int32_t* trackMaxima;
  int32_t checkCount;
  const char* const* checkNames;
  const int32_t* checkDefaults;
  int32_t (*frameCallback)(struct FilterInstance*, struct FrameInfo*);
  int32_t reserved13[8];  // words 13 to 20; 17 and 18 are the instance's value pointers
  const char* information;
  int32_t reserved22[13];
};

// The editor's record for the filter; only the two words the callback reads are named.
struct FilterInstance {
  int32_t hostWords[17];
  const int32_t* trackValues;  // "tap", "上", "下"
  const int32_t* checkValues;  // "MMX"
};

// The editor's record for one frame; only the five words the callback uses are named.
struct FrameInfo {
  int32_t hostWord0;
  PixelYC* currentImage;
  PixelYC* spareImage;
  int32_t frameWidth;
  int32_t frameHeight;
  int32_t lineStride;
};

#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(FilterDescriptor) == 35 * 4, "the descriptor is 35 words");
static_assert(offsetof(FilterDescriptor, information) == 0x54, "information at word 21");
static_assert(offsetof(FilterInstance, trackValues) == 0x44, "track values at +0x44");
static_assert(offsetof(FilterInstance, checkValues) == 0x48, "check values at +0x48");
static_assert(offsetof(FrameInfo, lineStride) == 0x14, "line stride at +0x14");
#endif

extern "C" {
FilterDescriptor* GetFilterTable();
int32_t ProcessFrame(FilterInstance* instance, FrameInfo* frame);
}
