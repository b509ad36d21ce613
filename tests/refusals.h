// Frame-callback calls the DLL must refuse (result 0, records and buffers untouched), shared by
// the tests through our loader and through the Windows loader. Each picture is at most 4x6 with
// stride 4; two of them fit one block, in which overlapping buffers are placed too.
#pragma once

#include <cstdint>

namespace rerezez::testing {

enum class RefusalImages { kApart, kNullPicture, kNullSpare, kOverlapping };

struct Refusal {
  const char* name;
  int32_t tap, mmx, width, height, stride;
  RefusalImages images;
};

constexpr int32_t kRefusalPictureSamples = 3 * 4 * 6;

inline constexpr Refusal kRefusals[] = {
    {"tap -1", -1, 0, 4, 6, 4, RefusalImages::kApart},
    {"tap 7", 7, 1, 4, 6, 4, RefusalImages::kApart},
    {"MMX -1", 0, -1, 4, 6, 4, RefusalImages::kApart},
    {"MMX 2", 3, 2, 4, 6, 4, RefusalImages::kApart},
    {"null picture", 0, 1, 4, 6, 4, RefusalImages::kNullPicture},
    {"null spare buffer", 2, 0, 4, 6, 4, RefusalImages::kNullSpare},
    {"width above stride", 1, 1, 5, 6, 4, RefusalImages::kApart},
    {"negative stride", 0, 0, -5, 6, -4, RefusalImages::kApart},
    {"overlapping buffers", 4, 1, 4, 6, 4, RefusalImages::kOverlapping},
    // 6 * 2^20 * 342 bytes is above 2^31 - 1; nothing that large is allocated, since the kernel
    // must refuse before it touches a single byte.
    {"picture above 2 GiB", 0, 1, 1, 342, 1 << 20, RefusalImages::kApart},
};

// The picture and the spare buffer of refusal `r` in a block of 2 * kRefusalPictureSamples.
inline void PlaceRefusalImages(const Refusal& r, int16_t* block, int16_t** current,
                               int16_t** spare) {
  *current = r.images == RefusalImages::kNullPicture ? nullptr : block;
  *spare = r.images == RefusalImages::kNullSpare     ? nullptr
           : r.images == RefusalImages::kOverlapping ? block + 3
                                                     : block + kRefusalPictureSamples;
}

// Only a call that reaches a packed kernel owes the caller an EMMS (even when the kernel refuses);
// one refused for its control values runs no kernel and leaves the caller's MMX state as it was.
inline bool ReachesPackedKernel(const Refusal& r) {
  return r.mmx == 1 && r.tap >= 0 && r.tap <= 6;
}

}  // namespace rerezez::testing
