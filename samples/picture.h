// A frame as files store it, and its trip through a kernel: samples into the plug-in's scale,
// one kernel call over the whole frame, samples back.
//
// The plug-in's pixel holds three signed 16-bit samples, luma 0 (black) to 4096 (white) and
// chroma centred on 0 within +-2048, and every kernel filters each column of samples on its own
// with the same arithmetic. So a frame need not be laid out pixel by pixel: each picture line
// becomes one work line holding, one after the other, the runs of every plane that line shows
// (luma, then the chroma rows it uses), padded with zeros to a whole number of pixels. One
// kernel call then filters every plane exactly as it would filter the same samples as pixels.
//
// Chroma subsampled across (4:2:2, 4:1:1) is filtered at its own width: widening it by
// repeating each sample would give equal columns, filtered alike and averaged back to the same
// values. Chroma subsampled down (4:2:0) is filtered as the host would see it at full
// resolution: each chroma row stands in the work lines of both its picture lines, and comes
// back as the rounded mean of the two filtered lines. When neither line was filtered (both in
// a band) the original samples are kept as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernels/kernels.h"

namespace rerezez {

// Pictures larger than this are refused before anything is allocated: 8K UHD fits, and a
// frame's buffers then stay far below the kernels' 2 GiB limit.
constexpr int32_t kMaxSide = 32768;
constexpr int64_t kMaxPixels = int64_t{1} << 25;

// Whether a picture of this size may be handled (both sides positive and within the limits).
bool SizeIsSane(int64_t width, int64_t height);

// One plane of a stored frame. Samples are 8-bit, or 16-bit little-endian when the frame's
// depth is above 8; interleaved channels are planes with a step above 1.
struct Plane {
  size_t offset = 0;     // bytes from the start of the frame to the plane's first sample
  size_t rowBytes = 0;   // bytes from the start of one row to the next
  int32_t step = 1;      // samples from one sample of the plane to the next within a row
  int32_t width = 0;     // samples per row
  int32_t height = 0;    // rows
  int32_t rowShift = 0;  // 1 when each row serves two picture lines (4:2:0 chroma), else 0
  bool chroma = false;   // centred on the middle code value
  bool filtered = true;  // false for alpha, which is passed through untouched
};

struct FrameFormat {
  int32_t width = 0;   // pixels
  int32_t height = 0;  // picture lines
  int32_t depth = 8;   // bits per sample, 8 to 16
  int32_t planeCount = 0;
  Plane planes[4];
  size_t frameBytes = 0;  // bytes of one stored frame
};

// Fills in the planes of a frame stored plane after plane (luma, Cb, Cr[, alpha]), chroma
// `1 << hShift` samples across and `1 << vShift` lines down per sample. `chromaPlanes` is 0 for
// a grey picture. The size must be sane.
FrameFormat PlanarFormat(int32_t width, int32_t height, int32_t depth, int32_t chromaPlanes,
                         int32_t hShift, int32_t vShift, bool alpha);

// Fills in the planes of a picture whose rows hold `channels` interleaved samples per pixel
// (grey, grey+alpha, RGB, RGBA): the first one (grey) or three (RGB) are filtered, all on the
// luma scale; a second or fourth channel is alpha. The size must be sane.
FrameFormat InterleavedFormat(int32_t width, int32_t height, int32_t depth, int32_t channels);

// Fills in the planes of an 8-bit 4:2:2 picture whose rows hold Y0 Cb Y1 Cr for each pair of
// pixels: the same work lines as the planar 4:2:2 frame of PlanarFormat, so the two are filtered
// alike. The width must be even and the size sane.
FrameFormat PackedYuv422Format(int32_t width, int32_t height);

// Samples in one work line, a multiple of 3 (whole pixels).
size_t WorkLineSamples(const FrameFormat& format);

// Lines per kernel call. Strips of kStripLines, each converted with the lines around it that
// the longest filter reads, keep the work lines in the processor's caches and the buffers
// small; kWholeFrame makes one call over the whole frame (work lines of the whole frame, and
// the kernels' own plans choose how to walk it). Both give the same pictures.
constexpr int32_t kStripLines = 128;  // even: a 4:2:0 chroma row never straddles two strips
constexpr int32_t kWholeFrame = 0;

// Work lines of a few strips of a frame (or of a whole frame), reused from frame to frame.
struct WorkBuffers {
  std::vector<PixelYC> src[2];
  std::vector<PixelYC> dst;
  int32_t stripLines = kStripLines;  // or kWholeFrame
};

struct FilterSettings {
  SmoothKernel kernel = nullptr;
  int32_t topLines = 0;
  int32_t bottomLines = 0;
};

// Converts picture lines [first, first + count) of a stored frame into work lines on the
// plug-in's scale: 8- to 12-bit samples exactly, deeper samples rounded to 12 bits.
void ToWork(const FrameFormat& format, const uint8_t* frame, int32_t first, int32_t count,
            int16_t* work);

// Converts the rows that show picture lines [first, end) back into the stored frame, in place,
// from work lines that start with picture line `workFirst`. Rows that hold a filtered line are
// rounded and clamped into the code range; rows all of whose lines lie in a band keep their
// stored samples. `first` is even, so that each 4:2:0 chroma row is handled once.
void FromWork(const FrameFormat& format, const int16_t* work, int32_t workFirst, int32_t first,
              int32_t end, int32_t topLines, int32_t bottomLines, uint8_t* frame);

// Sizes the work buffers for frames of this format, so that filtering them allocates nothing.
// Throws std::bad_alloc when memory runs out.
void ReserveWork(const FrameFormat& format, WorkBuffers* buffers);

// Filters a stored frame in place, with the same result as one kernel call over the work lines
// of the whole frame. False only if the kernel refused a call.
bool FilterFrame(const FrameFormat& format, const FilterSettings& settings, uint8_t* frame,
                 WorkBuffers* buffers);

// The same from `in` into `out` (the same size; the two may be one buffer, else must not
// overlap); `in` is not written. Allocates only when the buffers are smaller than ReserveWork
// makes them.
bool FilterFrame(const FrameFormat& format, const FilterSettings& settings, const uint8_t* in,
                 uint8_t* out, WorkBuffers* buffers);

// Filters the rows that show picture lines [first, end) from `in` into `out`, reading the lines
// around them in `in` as far as the longest filter reaches: those rows get the same bytes as
// from FilterFrame over the whole frame, band rows and samples that are not filtered copied from
// `in`. Nothing else of `out` is written, so calls on lines apart may run at once into one `out`
// (each with its own buffers); `in` and `out` must not overlap. `first` is even, and so is `end`
// unless it is the height, so that each 4:2:0 chroma row belongs to one call. False only if the
// kernel refused a call.
bool FilterLines(const FrameFormat& format, const FilterSettings& settings, const uint8_t* in,
                 uint8_t* out, int32_t first, int32_t end, WorkBuffers* buffers);

}  // namespace rerezez
