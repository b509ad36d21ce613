// The fourteen vertical smoothing kernels and the picture model they share.
//
// A picture is `height` stored lines of `stride` pixels; each pixel is three signed 16-bit
// samples that the kernels treat alike. Lines of the top band (y < topLines) and of the bottom
// band (y >= height - bottomLines) are copied whole from src to dst; every other line gets the
// first 3 * width samples filtered across lines, with missing neighbours replaced by the first
// or last line. A kernel reads only src, writes only dst and returns 0; a call whose buffers or
// geometry cannot be right (null or overlapping images, width above stride, a negative stride,
// a picture larger than 2 GiB) is refused with a nonzero result before anything is written.
#pragma once

#include <cstdint>

struct PixelYC {
  int16_t y;
  int16_t cb;
  int16_t cr;
};
static_assert(sizeof(PixelYC) == 6, "a pixel is three packed 16-bit samples");

extern "C" {

typedef int32_t (*SmoothKernel)(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                                int32_t bottomLines, int32_t stride, int32_t width);

// Plain integer arithmetic that wraps: 3 taps in 16 bits, the longer ones in Q15.
int32_t Smooth3(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth5(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth7(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth9(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth11(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                 int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth13(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                 int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth15(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                 int32_t bottomLines, int32_t stride, int32_t width);

// Packed 16-bit arithmetic that saturates, four samples to a group; the last samples of a run
// that do not fill a group use the plain arithmetic above.
int32_t Smooth3Mmx(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                   int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth5Mmx(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                   int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth7Mmx(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                   int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth9Mmx(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                   int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth11Mmx(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                    int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth13Mmx(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                    int32_t bottomLines, int32_t stride, int32_t width);
int32_t Smooth15Mmx(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                    int32_t bottomLines, int32_t stride, int32_t width);

}  // extern "C"
