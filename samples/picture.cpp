#include "samples/picture.h"

#include <algorithm>
#include <cstring>

#include "kernels/coefficients.h"
#include "samples/rows.h"

namespace rerezez {
namespace {

Scale ScaleBy(int32_t shift) {
  if (shift >= 0) return {shift, 0, 0};
  return {0, 1 << (-shift - 1), -shift};
}

int32_t Centre(const FrameFormat& format, const Plane& plane) {
  return plane.chroma ? 1 << (format.depth - 1) : 0;
}

bool InBand(int32_t y, int32_t height, int32_t topLines, int32_t bottomLines) {
  return y < topLines || int64_t{y} >= int64_t{height} - bottomLines;
}

// 8-bit RGB or RGBA rows, converted a whole pixel at a time.
bool IsRgb8(const FrameFormat& format) {
  return format.depth == 8 && format.planeCount >= 3 && format.planes[0].step >= 3;
}

// The lines of one call: a strip (even, so that a 4:2:0 chroma row never straddles two), or the
// whole frame.
int32_t StripLines(const FrameFormat& format, const WorkBuffers& buffers) {
  const int32_t strip = buffers.stripLines + (buffers.stripLines & 1);
  return strip > 0 && strip < format.height ? strip : format.height;
}

// A strip's window: its lines and kMaxReach lines on either side, within the picture.
size_t WindowPixels(const FrameFormat& format, int32_t stripLines) {
  return WorkLineSamples(format) / 3 *
         static_cast<size_t>(std::min(stripLines + 2 * kMaxReach, format.height));
}

}  // namespace

bool SizeIsSane(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

FrameFormat PlanarFormat(int32_t width, int32_t height, int32_t depth, int32_t chromaPlanes,
                         int32_t hShift, int32_t vShift, bool alpha) {
  FrameFormat f;
  f.width = width;
  f.height = height;
  f.depth = depth;
  const size_t bytes = depth > 8 ? 2 : 1;
  auto add = [&](int32_t w, int32_t h, int32_t rowShift, bool chroma, bool filtered) {
    Plane& p = f.planes[f.planeCount++];
    p.offset = f.frameBytes;
    p.rowBytes = static_cast<size_t>(w) * bytes;
    p.width = w;
    p.height = h;
    p.rowShift = rowShift;
    p.chroma = chroma;
    p.filtered = filtered;
    f.frameBytes += p.rowBytes * static_cast<size_t>(h);
  };
  add(width, height, 0, false, true);
  const int32_t chromaWidth = (width + (1 << hShift) - 1) >> hShift;
  const int32_t chromaHeight = (height + (1 << vShift) - 1) >> vShift;
  for (int32_t i = 0; i < chromaPlanes; ++i) add(chromaWidth, chromaHeight, vShift, true, true);
  if (alpha) add(width, height, 0, false, false);
  return f;
}

FrameFormat InterleavedFormat(int32_t width, int32_t height, int32_t depth, int32_t channels) {
  FrameFormat f;
  f.width = width;
  f.height = height;
  f.depth = depth;
  const size_t bytes = depth > 8 ? 2 : 1;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels) * bytes;
  const int32_t colours = channels >= 3 ? 3 : 1;
  for (int32_t c = 0; c < channels; ++c) {
    Plane& p = f.planes[f.planeCount++];
    p.offset = static_cast<size_t>(c) * bytes;
    p.rowBytes = rowBytes;
    p.step = channels;
    p.width = width;
    p.height = height;
    p.filtered = c < colours;
  }
  f.frameBytes = rowBytes * static_cast<size_t>(height);
  return f;
}

FrameFormat PackedYuv422Format(int32_t width, int32_t height) {
  FrameFormat f;
  f.width = width;
  f.height = height;
  const size_t rowBytes = 2 * static_cast<size_t>(width);
  // Luma every second byte, Cb and Cr every fourth: the planar frame's runs in its order.
  const struct {
    size_t offset;
    int32_t step, width;
    bool chroma;
  } kRuns[] = {{0, 2, width, false}, {1, 4, width / 2, true}, {3, 4, width / 2, true}};
  for (const auto& run : kRuns) {
    Plane& p = f.planes[f.planeCount++];
    p.offset = run.offset;
    p.rowBytes = rowBytes;
    p.step = run.step;
    p.width = run.width;
    p.height = height;
    p.chroma = run.chroma;
  }
  f.frameBytes = rowBytes * static_cast<size_t>(height);
  return f;
}

size_t WorkLineSamples(const FrameFormat& format) {
  size_t samples = 0;
  for (int32_t i = 0; i < format.planeCount; ++i)
    if (format.planes[i].filtered) samples += static_cast<size_t>(format.planes[i].width);
  return (samples + 2) / 3 * 3;
}

void ToWork(const FrameFormat& format, const uint8_t* frame, int32_t first, int32_t count,
            int16_t* work) {
  const size_t lineSamples = WorkLineSamples(format);
  const Scale k = ScaleBy(kWorkBits - format.depth);
  const RowConverters& rows = ChosenRows();
  for (int32_t y = first; y < first + count; ++y) {
    int16_t* line = work + static_cast<size_t>(y - first) * lineSamples;
    if (IsRgb8(format)) {
      const Plane& p = format.planes[0];
      rows.inRgb8(frame + static_cast<size_t>(y) * p.rowBytes, p.step, p.width, line);
      std::fill(line + 3 * static_cast<size_t>(p.width), line + lineSamples, int16_t{0});
      continue;
    }
    size_t at = 0;
    for (int32_t i = 0; i < format.planeCount; ++i) {
      const Plane& p = format.planes[i];
      if (!p.filtered) continue;
      const uint8_t* row = frame + p.offset + static_cast<size_t>(y >> p.rowShift) * p.rowBytes;
      if (format.depth > 8)
        rows.in16(row, p.step, p.width, Centre(format, p), k, line + at);
      else
        rows.in8(row, p.step, p.width, Centre(format, p), line + at);
      at += static_cast<size_t>(p.width);
    }
    std::fill(line + at, line + lineSamples, int16_t{0});
  }
}

namespace {

// FromWork into `frame` from the work lines, taking the samples that are not filtered from `in`.
// Only 8-bit RGB rows are written whole; other layouts need `in` to be `frame`.
void WriteBack(const FrameFormat& format, const int16_t* work, int32_t workFirst, int32_t first,
               int32_t end, int32_t topLines, int32_t bottomLines, const uint8_t* in,
               uint8_t* frame) {
  const size_t lineSamples = WorkLineSamples(format);
  const RowConverters& rows = ChosenRows();
  if (IsRgb8(format)) {
    const Plane& p = format.planes[0];
    for (int32_t y = first; y < end; ++y) {
      const size_t at = static_cast<size_t>(y) * p.rowBytes;
      if (!InBand(y, format.height, topLines, bottomLines))
        rows.outRgb8(work + static_cast<size_t>(y - workFirst) * lineSamples, p.width, p.step,
                     in + at, frame + at);
      else if (in != frame)
        std::memcpy(frame + at, in + at, p.rowBytes);
    }
    return;
  }
  const int32_t top = (1 << format.depth) - 1;
  const Scale single = ScaleBy(format.depth - kWorkBits);
  const Scale pair = ScaleBy(format.depth - kWorkBits - 1);
  size_t at = 0;
  for (int32_t i = 0; i < format.planeCount; ++i) {
    const Plane& p = format.planes[i];
    if (!p.filtered) continue;
    const int32_t centre = Centre(format, p);
    const int32_t rowEnd = std::min(p.height, (end + (1 << p.rowShift) - 1) >> p.rowShift);
    for (int32_t r = first >> p.rowShift; r < rowEnd; ++r) {
      const int32_t a = r << p.rowShift;
      const int32_t b = std::min(a + (1 << p.rowShift) - 1, format.height - 1);
      if (InBand(a, format.height, topLines, bottomLines) &&
          InBand(b, format.height, topLines, bottomLines))
        continue;
      const int16_t* lineA = work + static_cast<size_t>(a - workFirst) * lineSamples + at;
      const int16_t* lineB =
          b == a ? nullptr : work + static_cast<size_t>(b - workFirst) * lineSamples + at;
      uint8_t* row = frame + p.offset + static_cast<size_t>(r) * p.rowBytes;
      if (format.depth > 8)
        rows.out16(lineA, lineB, p.width, centre, top, lineB ? pair : single, row, p.step);
      else
        rows.out8(lineA, lineB, p.width, centre, row, p.step);
    }
    at += static_cast<size_t>(p.width);
  }
}

}  // namespace

void FromWork(const FrameFormat& format, const int16_t* work, int32_t workFirst, int32_t first,
              int32_t end, int32_t topLines, int32_t bottomLines, uint8_t* frame) {
  WriteBack(format, work, workFirst, first, end, topLines, bottomLines, frame, frame);
}

void ReserveWork(const FrameFormat& format, WorkBuffers* buffers) {
  const int32_t strip = StripLines(format, *buffers);
  const size_t windowPixels = WindowPixels(format, strip);
  for (std::vector<PixelYC>* b : {&buffers->src[0], &buffers->dst})
    if (b->size() < windowPixels) b->assign(windowPixels, PixelYC{});
  // The second window is the next strip's, converted while the first is written back.
  if (strip < format.height && buffers->src[1].size() < windowPixels)
    buffers->src[1].assign(windowPixels, PixelYC{});
}

bool FilterFrame(const FrameFormat& format, const FilterSettings& settings, uint8_t* frame,
                 WorkBuffers* buffers) {
  return FilterFrame(format, settings, frame, frame, buffers);
}

namespace {

// The strips of lines [first, end) from `in` into `out`: the whole of each filtered row, and
// for 8-bit RGB rows the band rows too; other layouts need `out` to hold `in`'s samples of every
// row it leaves. In place, each strip is converted before the strip above it is written back,
// since its window reaches into that strip's lines.
bool FilterStrips(const FrameFormat& format, const FilterSettings& settings, const uint8_t* in,
                  uint8_t* out, int32_t first, int32_t end, WorkBuffers* buffers) {
  const int32_t height = format.height;
  const size_t lineSamples = WorkLineSamples(format);
  ReserveWork(format, buffers);
  const int32_t strip = StripLines(format, *buffers);
  const auto stride = static_cast<int32_t>(lineSamples / 3);

  // The window of a strip: its lines and kMaxReach lines on either side, within the picture.
  struct Window {
    int32_t first, end, from, to;
  };
  auto window = [&](int32_t start) {
    const int32_t stop = std::min(start + strip, end);
    return Window{start, stop, std::max(start - kMaxReach, 0), std::min(stop + kMaxReach, height)};
  };
  auto convert = [&](const Window& w, std::vector<PixelYC>* to) {
    ToWork(format, in, w.from, w.to - w.from, reinterpret_cast<int16_t*>(to->data()));
  };

  Window current = window(first);
  int which = 0;
  if (current.first < end) convert(current, &buffers->src[which]);
  while (current.first < end) {
    // Lines of the window outside the strip only feed its neighbours: make them band lines.
    // The picture's own bands and edges stay where they are, so the strip's lines come out as
    // from one call over the whole picture.
    const int32_t top = std::max(settings.topLines - current.from, current.first - current.from);
    const int32_t bottom =
        std::max(settings.bottomLines - (height - current.to), current.to - current.end);
    if (settings.kernel(buffers->dst.data(), buffers->src[which].data(), current.to - current.from,
                        top, bottom, stride, stride) != 0)
      return false;
    const Window next = window(current.end);
    if (next.first < end) convert(next, &buffers->src[1 - which]);
    WriteBack(format, reinterpret_cast<const int16_t*>(buffers->dst.data()), current.from,
              current.first, current.end, settings.topLines, settings.bottomLines, in, out);
    current = next;
    which = 1 - which;
  }
  return true;
}

}  // namespace

bool FilterFrame(const FrameFormat& format, const FilterSettings& settings, const uint8_t* in,
                 uint8_t* out, WorkBuffers* buffers) {
  // Other layouts are filtered in place over a copy: only RGB rows are written whole.
  if (in != out && !IsRgb8(format)) {
    std::memcpy(out, in, format.frameBytes);
    in = out;
  }
  return FilterStrips(format, settings, in, out, 0, format.height, buffers);
}

bool FilterLines(const FrameFormat& format, const FilterSettings& settings, const uint8_t* in,
                 uint8_t* out, int32_t first, int32_t end, WorkBuffers* buffers) {
  if (!IsRgb8(format)) {
    // The rows' stored samples first, which the strips then overwrite where they filter. Planes
    // interleaved in one row are copied once, with the first.
    for (int32_t i = 0; i < format.planeCount; ++i) {
      const Plane& p = format.planes[i];
      if (i > 0 && p.step > 1) continue;
      const int32_t rowEnd = std::min(p.height, (end + (1 << p.rowShift) - 1) >> p.rowShift);
      for (int32_t r = first >> p.rowShift; r < rowEnd; ++r) {
        const size_t at = p.offset + static_cast<size_t>(r) * p.rowBytes;
        std::memcpy(out + at, in + at, p.rowBytes);
      }
    }
  }
  return FilterStrips(format, settings, in, out, first, end, buffers);
}

}  // namespace rerezez
