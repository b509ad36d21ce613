// The row conversions as plain loops, included by rows_plain.cpp and rows_wide.cpp, which
// compile them for their own instruction sets. Everything here has internal linkage, so the
// two compilations never share a function.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "samples/rows.h"

namespace rerezez {
namespace {

// The loops read and write multi-byte samples in host order with no byte swap, so a big-endian
// build has to stop here rather than give wrong codes.
static_assert(std::endian::native == std::endian::little,
              "16-bit samples are used as stored, little-endian");

// Frames are byte buffers that hold 16-bit samples too.
using Wide = uint16_t __attribute__((may_alias));

inline int32_t Clamp(int32_t v, int32_t low, int32_t high) {
  return v < low ? low : v > high ? high : v;
}

// kStep 0 takes the step from the argument; 1 lets the compiler see contiguous samples.
// 8-bit samples have their scale built in and are worked in 16 bits, which their ranges fit, so
// that a vector holds twice as many.
template <int kStep>
void In8Loop(const uint8_t* row, int32_t step, int32_t count, int32_t centre, int16_t* out) {
  // A non-zero kStep overrides the argument. The index i * s is formed in ptrdiff_t, so on 64-bit
  // targets a long row with a wide step does not overflow 32 bits.
  const ptrdiff_t s = kStep ? kStep : step;
  const auto c = static_cast<int16_t>(centre);
  // Multiplies rather than shifts because the difference may be negative. With centre 128, code 0
  // becomes -2048 and code 255 becomes 2032.
  for (int32_t i = 0; i < count; ++i)
    out[i] = static_cast<int16_t>((row[i * s] - c) * (1 << kShift8));
}

// Subtracts the centre before scaling, in 32 bits. With k = {0, 8, 4} and centre 32768, code 32776
// gives (8 + 8) >> 4 = 1 and code 32760 gives (-8 + 8) >> 4 = 0. The final cast does not saturate,
// so k must bring the result into 16 bits.
template <int kStep>
void In16Loop(const Wide* row, int32_t step, int32_t count, int32_t centre, Scale k, int16_t* out) {
  const ptrdiff_t s = kStep ? kStep : step;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t c = row[i * s];
    out[i] = static_cast<int16_t>((((c - centre) << k.lshift) + k.add) >> k.rshift);
  }
}

// kPair adds the two lines first and takes the halving into the shift, so the mean is rounded
// once. Samples 100 and 101 with centre 0 give (201 + 16) >> 5 = 6.
template <bool kPair, int kStep>
void Out8Loop(const int16_t* a, const int16_t* b, int32_t count, int32_t centre, uint8_t* row,
              int32_t step) {
  const ptrdiff_t s = kStep ? kStep : step;
  const auto c = static_cast<int16_t>(centre);
  constexpr int shift = kPair ? kShift8 + 1 : kShift8;
  constexpr auto half = static_cast<int16_t>(1 << (shift - 1));
  for (int32_t i = 0; i < count; ++i) {
    // With kPair false b is never read, so it may be null. Two samples of at most 8191 sum to
    // 16382, which leaves room in 16 bits for half.
    const auto v = static_cast<int16_t>(kPair ? a[i] + b[i] : a[i]);
    // The centre is added after rounding and before the clamp: a lone 4096 with centre 0 gives
    // 4104 >> 4 = 256, which is stored as 255.
    const auto code = static_cast<int16_t>((static_cast<int16_t>(v + half) >> shift) + c);
    row[i * s] = static_cast<uint8_t>(code < 0 ? 0 : code > 255 ? 255 : code);
  }
}

// Unlike Out8Loop, this applies k unchanged to a sum, so for a pair the caller's k must include
// the halving. With k = {0, 4, 3}, samples 2000 and 2004 give 4008 >> 3 = 501.
template <bool kPair, int kStep>
void Out16Loop(const int16_t* a, const int16_t* b, int32_t count, int32_t centre, int32_t top,
               Scale k, Wide* row, int32_t step) {
  const ptrdiff_t s = kStep ? kStep : step;
  for (int32_t i = 0; i < count; ++i) {
    // Widened before adding, since two 16-bit samples can sum to as much as 65534.
    const int32_t v = kPair ? int32_t{a[i]} + b[i] : a[i];
    row[i * s] =
        static_cast<uint16_t>(Clamp((((v << k.lshift) + k.add) >> k.rshift) + centre, 0, top));
  }
}

// Frames are byte buffers that hold RGBA pixels as 32-bit words too (red in the low byte).
using Word = uint32_t __attribute__((may_alias, aligned(1)));

// Three channels byte by byte; four as words, which the compiler turns into shifts and masks
// over whole vectors.
void InRgb8Bytes(const uint8_t* row, int32_t count, int16_t* out) {
  int16_t* r = out;
  int16_t* g = out + count;
  // out must hold 3 * count samples; the offset is widened before doubling so that it cannot
  // overflow int32_t.
  int16_t* b = out + 2 * static_cast<ptrdiff_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* pixel = row + static_cast<ptrdiff_t>(i) * 3;
    r[i] = static_cast<int16_t>(pixel[0] * (1 << kShift8));
    g[i] = static_cast<int16_t>(pixel[1] * (1 << kShift8));
    b[i] = static_cast<int16_t>(pixel[2] * (1 << kShift8));
  }
}

// The top byte is dropped. Pixel 0x80FF1002 gives red 2 * 16 = 32, green 16 * 16 = 256 and blue
// 255 * 16 = 4080.
void InRgb8Words(const Word* row, int32_t count, int16_t* out) {
  int16_t* r = out;
  int16_t* g = out + count;
  int16_t* b = out + 2 * static_cast<ptrdiff_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = row[i];
    r[i] = static_cast<int16_t>((pixel & 0xFF) << kShift8);
    g[i] = static_cast<int16_t>((pixel >> 8 & 0xFF) << kShift8);
    b[i] = static_cast<int16_t>((pixel >> 16 & 0xFF) << kShift8);
  }
}

// Rounds and clamps as Out8Loop does for a single line with centre 0, but returns 32 bits so that
// OutRgb8Words can shift the code into place.
inline uint32_t Code8(int16_t v) {
  constexpr auto half = static_cast<int16_t>(1 << (kShift8 - 1));
  const auto code = static_cast<int16_t>(static_cast<int16_t>(v + half) >> kShift8);
  return static_cast<uint32_t>(code < 0 ? 0 : code > 255 ? 255 : code);
}

void OutRgb8Bytes(const int16_t* work, int32_t count, uint8_t* row) {
  const int16_t* r = work;
  const int16_t* g = work + count;
  const int16_t* b = work + 2 * static_cast<ptrdiff_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* pixel = row + static_cast<ptrdiff_t>(i) * 3;
    pixel[0] = static_cast<uint8_t>(Code8(r[i]));
    pixel[1] = static_cast<uint8_t>(Code8(g[i]));
    pixel[2] = static_cast<uint8_t>(Code8(b[i]));
  }
}

void OutRgb8Words(const int16_t* work, int32_t count, const Word* alpha, Word* row) {
  const int16_t* r = work;
  const int16_t* g = work + count;
  const int16_t* b = work + 2 * static_cast<ptrdiff_t>(count);
  // alpha[i] is read before row[i] is stored, which is what lets both be the same row.
  for (int32_t i = 0; i < count; ++i)
    row[i] = Code8(r[i]) | Code8(g[i]) << 8 | Code8(b[i]) << 16 | (alpha[i] & 0xFF000000u);
}

void InRgb8(const uint8_t* row, int32_t channels, int32_t count, int16_t* out) {
  if (channels == 4)
    InRgb8Words(reinterpret_cast<const Word*>(row), count, out);
  else
    InRgb8Bytes(row, count, out);
}

// alpha is read only for 4 channels; any other count takes the three-byte layout.
void OutRgb8(const int16_t* work, int32_t count, int32_t channels, const uint8_t* alpha,
             uint8_t* row) {
  if (channels == 4)
    OutRgb8Words(work, count, reinterpret_cast<const Word*>(alpha), reinterpret_cast<Word*>(row));
  else
    OutRgb8Bytes(work, count, row);
}

void In8(const uint8_t* row, int32_t step, int32_t count, int32_t centre, int16_t* out) {
  if (step == 1)
    In8Loop<1>(row, 1, count, centre, out);
  else
    In8Loop<0>(row, step, count, centre, out);
}

// The cast comes first, so step counts 16-bit samples, not bytes. Wide keeps the alignment of
// uint16_t, unlike Word, so row must be suitably aligned.
void In16(const uint8_t* row, int32_t step, int32_t count, int32_t centre, Scale k, int16_t* out) {
  const Wide* samples = reinterpret_cast<const Wide*>(row);
  if (step == 1)
    In16Loop<1>(samples, 1, count, centre, k, out);
  else
    In16Loop<0>(samples, step, count, centre, k, out);
}

// The null and step tests are settled here, once per row, so the loops carry neither.
void Out8(const int16_t* a, const int16_t* b, int32_t count, int32_t centre, uint8_t* row,
          int32_t step) {
  if (b == nullptr && step == 1)
    Out8Loop<false, 1>(a, b, count, centre, row, 1);
  else if (b == nullptr)
    Out8Loop<false, 0>(a, b, count, centre, row, step);
  else if (step == 1)
    Out8Loop<true, 1>(a, b, count, centre, row, 1);
  else
    Out8Loop<true, 0>(a, b, count, centre, row, step);
}

void Out16(const int16_t* a, const int16_t* b, int32_t count, int32_t centre, int32_t top, Scale k,
           uint8_t* bytes, int32_t step) {
  Wide* row = reinterpret_cast<Wide*>(bytes);
  if (b == nullptr && step == 1)
    Out16Loop<false, 1>(a, b, count, centre, top, k, row, 1);
  else if (b == nullptr)
    Out16Loop<false, 0>(a, b, count, centre, top, k, row, step);
  else if (step == 1)
    Out16Loop<true, 1>(a, b, count, centre, top, k, row, 1);
  else
    Out16Loop<true, 0>(a, b, count, centre, top, k, row, step);
}

}  // namespace
}  // namespace rerezez
