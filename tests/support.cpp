/*
 * Computes sample by sample what a kernel must leave in the output, as a reference to compare
 * kernel results with. ModelFrame copies band lines and hands each sample of the other lines to
 * Smooth3Sample for tap index 0 or to Q15Sample for the rest. Both fetch neighbours through the
 * edge clamp in At. Their `group` flag switches from wrapping arithmetic to the saturating
 * arithmetic of packed groups.
 */
#include "tests/support.h"

#include "kernels/coefficients.h"

namespace rerezez::testing {
namespace {

int32_t Clamp16(int64_t v) {
  return v > 32767 ? 32767 : v < -32768 ? -32768 : int32_t(v);
}

// Sample i of the line `y + d` after the edge clamp.
int32_t At(const std::vector<int16_t>& src, const Geometry& g, int32_t y, int d, int32_t i) {
  int32_t line = y + d;
  if (line < 0) line = 0;
  if (line > g.height - 1) line = g.height - 1;
  return src[size_t(line) * 3 * g.stride + i];
}

// The two forms part only on overflow: with x = 0 and u = d = 20000 a group saturates to 32767 and
// gives 8191, while the other wraps 40002 to -25534 and gives -6384.
int16_t Smooth3Sample(const std::vector<int16_t>& src, const Geometry& g, int32_t y, int32_t i,
                      bool group) {
  const int32_t x = At(src, g, y, 0, i), u = At(src, g, y, -1, i), d = At(src, g, y, 1, i);
  int32_t sum;
  if (group) {  // doubled centre wraps; the pair sum, the 2 and the final add saturate
    const int32_t doubled = int16_t(uint16_t(x * 2));
    sum = Clamp16(doubled + Clamp16(Clamp16(u + d) + 2));
  } else {
    sum = int16_t(uint16_t(2 * x + u + d + 2));
  }
  return int16_t(sum >> 2);
}

int16_t Q15Sample(int tapIndex, const std::vector<int16_t>& src, const Geometry& g, int32_t y,
                  int32_t i, bool group) {
  const int16_t* c = CoefficientTable[tapIndex];
  // 16384 is half of 1 << 15, so the shift below rounds to nearest.
  int64_t acc = int64_t{c[0]} * At(src, g, y, 0, i) + 16384;
  for (int d = 1; d <= Reach(tapIndex); ++d) {
    int32_t pair = At(src, g, y, -d, i) + At(src, g, y, d, i);
    if (group) pair = Clamp16(pair);
    acc += int64_t{c[d]} * pair;
  }
  const int64_t shifted = acc >> 15;
  return group ? int16_t(Clamp16(shifted)) : int16_t(uint16_t(uint64_t(shifted)));
}

}  // namespace

std::vector<int16_t> ModelFrame(int tapIndex, bool packed, const std::vector<int16_t>& src,
                                std::vector<int16_t> dst, const Geometry& g) {
  const int32_t n = g.width > 0 ? 3 * g.width : 0;
  // Width 5 makes 15 samples: 12 in groups, the last 3 by the wrapping formula.
  const int32_t groupedEnd = packed ? n / 4 * 4 : 0;
  for (int32_t y = 0; y < g.height; ++y) {
    const size_t line = size_t(y) * 3 * g.stride;
    if (y < g.topLines || int64_t{y} >= int64_t{g.height} - g.bottomLines) {
      for (int32_t i = 0; i < 3 * g.stride; ++i) dst[line + i] = src[line + i];
      continue;
    }
    // Samples past 3 * width keep what dst held before.
    for (int32_t i = 0; i < n; ++i) {
      const bool group = i < groupedEnd;
      dst[line + i] = tapIndex == 0 ? Smooth3Sample(src, g, y, i, group)
                                    : Q15Sample(tapIndex, src, g, y, i, group);
    }
  }
  return dst;
}

}  // namespace rerezez::testing
