// Conversion of one row of samples between stored code values and the plug-in's scale. The
// same plain loops are compiled once for every processor of the family and once for the wider
// instruction set of one of its paths (kWideSamplesPath: AVX2 on x86), and the widest that the
// processor runs is chosen; both give the same samples.
#pragma once

#include <cstdint>

namespace rerezez {

// value * 2^lshift, plus add, shifted right arithmetically by rshift: one form for scaling up
// exactly or down with rounding (halves go up).
struct Scale {
  int32_t lshift;
  int32_t add;
  int32_t rshift;
};

// The plug-in's luma scale has 12 bits: a depth-bit code value is scaled by 2^(12 - depth).
constexpr int32_t kWorkBits = 12;
constexpr int32_t kShift8 = kWorkBits - 8;

// Reads `count` code values `step` samples apart and writes them as consecutive work samples:
// 8-bit codes as (code - centre) * 16, 16-bit little-endian codes as (code - centre) scaled
// by k.
using RowIn8Fn = void (*)(const uint8_t* row, int32_t step, int32_t count, int32_t centre,
                          int16_t* out);
using RowIn16Fn = void (*)(const uint8_t* row, int32_t step, int32_t count, int32_t centre, Scale k,
                           int16_t* out);

// Writes `count` code values `step` samples apart, from the work samples of `a` or, when `b` is
// not null, from the sums of the samples of `a` and `b` (the mean of two lines, with one
// rounding). 8-bit codes are (sample / 16 or sum / 32, rounded) + centre, clamped to 0..255,
// for work samples within +-8191: all that a kernel can make of converted samples, since the
// largest filter gain is 1.75 and converted samples stay within 0..4096 and +-2048. 16-bit codes
// are (sample or sum scaled by k) + centre, clamped to 0..top, for any work samples.
using RowOut8Fn = void (*)(const int16_t* a, const int16_t* b, int32_t count, int32_t centre,
                           uint8_t* row, int32_t step);
using RowOut16Fn = void (*)(const int16_t* a, const int16_t* b, int32_t count, int32_t centre,
                            int32_t top, Scale k, uint8_t* row, int32_t step);

// 8-bit RGB or RGBA pixels (`channels` 3 or 4) in one pass: In reads `count` pixels and writes
// the red, green and blue runs one after the other (each as In8 with centre 0 makes it); Out
// writes them back as Out8 does and, for 4 channels, the fourth byte of each pixel from `alpha`
// (a row of the same layout, which may be `row` itself).
using RowInRgb8Fn = void (*)(const uint8_t* row, int32_t channels, int32_t count, int16_t* out);
using RowOutRgb8Fn = void (*)(const int16_t* work, int32_t count, int32_t channels,
                              const uint8_t* alpha, uint8_t* row);

struct RowConverters {
  RowIn8Fn in8;
  RowIn16Fn in16;
  RowOut8Fn out8;
  RowOut16Fn out16;
  RowInRgb8Fn inRgb8;
  RowOutRgb8Fn outRgb8;
};

extern const RowConverters kPlainRows;  // for any processor of the family: the reference
extern const RowConverters kWideRows;   // the same loops compiled for kWideSamplesPath

// kWideRows when the processor runs them, else kPlainRows.
const RowConverters& ChosenRows();

}  // namespace rerezez
