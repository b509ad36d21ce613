// Plain model of the packed kernels: every group of four samples is computed with the 64-bit
// packed operations written out lane by lane, and the samples after the last whole group with
// the scalar arithmetic. Every fast packed row is tested against this.
#include <cstdint>

#include "kernels/rows.h"

namespace rerezez {
namespace {

// A 64-bit packed value, seen as four 16-bit lanes or two 32-bit lanes.
struct Words {
  int16_t w[4];
};
struct Dwords {
  int32_t d[2];
};

int16_t Saturate(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

Words Load(const int16_t* p) {
  return {{p[0], p[1], p[2], p[3]}};
}
Words Broadcast(int16_t v) {
  return {{v, v, v, v}};
}
Words Pair(int16_t a, int16_t b) {
  return {{a, b, a, b}};
}

Words Paddsw(Words a, Words b) {
  for (int i = 0; i < 4; ++i) a.w[i] = Saturate(a.w[i] + b.w[i]);
  return a;
}
Words Psllw1(Words a) {
  for (int16_t& v : a.w) v = static_cast<int16_t>(static_cast<uint16_t>(v) << 1);
  return a;
}
Words Psraw(Words a, int k) {
  for (int16_t& v : a.w) v = static_cast<int16_t>(v >> k);
  return a;
}
Words Punpcklwd(Words a, Words b) {
  return {{a.w[0], b.w[0], a.w[1], b.w[1]}};
}
Words Punpckhwd(Words a, Words b) {
  return {{a.w[2], b.w[2], a.w[3], b.w[3]}};
}
Dwords Pmaddwd(Words a, Words b) {
  return {{a.w[0] * b.w[0] + a.w[1] * b.w[1], a.w[2] * b.w[2] + a.w[3] * b.w[3]}};
}
Dwords Paddd(Dwords a, Dwords b) {
  for (int i = 0; i < 2; ++i)
    a.d[i] = static_cast<int32_t>(static_cast<uint32_t>(a.d[i]) + static_cast<uint32_t>(b.d[i]));
  return a;
}
Dwords Psrad(Dwords a, int k) {
  for (int32_t& v : a.d) v = v >> k;
  return a;
}
void StorePackssdw(int16_t* p, Dwords low, Dwords high) {
  p[0] = Saturate(low.d[0]);
  p[1] = Saturate(low.d[1]);
  p[2] = Saturate(high.d[0]);
  p[3] = Saturate(high.d[1]);
}

// 1 2 1: saturated pair sum plus 2, plus the doubled centre (which wraps), shifted right by 2.
void Smooth3MmxRow(int16_t* out, const int16_t* const* lines, int32_t begin, int32_t end) {
  const Words rounding = Broadcast(2);
  int32_t i = begin;
  for (; i + 4 <= end; i += 4) {
    const Words sum = Paddsw(Paddsw(Load(lines[0] + i), Load(lines[2] + i)), rounding);
    const Words r = Psraw(Paddsw(Psllw1(Load(lines[1] + i)), sum), 2);
    for (int k = 0; k < 4; ++k) out[i + k] = r.w[k];
  }
  kPlainScalarRows[0](out, lines, i, end);
}

// The terms of a Q15 group: X (the centre), S1..S7 (pair sums) and the vector of 1s that
// carries the rounding where the number of coefficients is odd.
constexpr int kX = 0;
constexpr int kOne = 8;
struct MultiplyAdd {
  int a, b;                  // terms, multiplied by their coefficients and added lane by lane
  bool aWeightless = false;  // a meets the weight 0 (it only fills the lane beside b)
};
struct GroupLayout {
  MultiplyAdd pairs[4];
  int pairCount;
  bool roundingVector;  // else the rounding enters through the pair (1, X)
};

// Indexed by tap index; the 5-tap centre travels beside S1 weighted 0.
constexpr GroupLayout kLayouts[kTapPositions] = {
    {{}, 0, false},
    {{{1, 2}, {1, kX, true}}, 2, true},
    {{{1, kX}, {2, 3}}, 2, true},
    {{{1, 2}, {3, 4}, {kOne, kX}}, 3, false},
    {{{1, kX}, {3, 2}, {4, 5}}, 3, true},
    {{{1, 2}, {3, 4}, {5, 6}, {kOne, kX}}, 4, false},
    {{{kX, 1}, {3, 2}, {5, 4}, {6, 7}}, 4, true},
};

template <int K>
void Q15MmxRow(int16_t* out, const int16_t* const* lines, int32_t begin, int32_t end) {
  const int16_t* c = CoefficientTable[K - 1];
  const GroupLayout& layout = kLayouts[K - 1];
  int16_t weight[9] = {};
  for (int d = 0; d <= K; ++d) weight[d] = c[d];
  weight[kOne] = 16384;
  const Dwords rounding = {{layout.roundingVector ? 16384 : 0, layout.roundingVector ? 16384 : 0}};

  int32_t i = begin;
  for (; i + 4 <= end; i += 4) {
    Words term[9];
    term[kX] = Load(lines[K] + i);
    for (int d = 1; d <= K; ++d) term[d] = Paddsw(Load(lines[K - d] + i), Load(lines[K + d] + i));
    term[kOne] = Broadcast(1);
    Dwords low = rounding, high = rounding;
    for (int p = 0; p < layout.pairCount; ++p) {
      const MultiplyAdd& pair = layout.pairs[p];
      const Words multipliers = Pair(pair.aWeightless ? 0 : weight[pair.a], weight[pair.b]);
      low = Paddd(low, Pmaddwd(Punpcklwd(term[pair.a], term[pair.b]), multipliers));
      high = Paddd(high, Pmaddwd(Punpckhwd(term[pair.a], term[pair.b]), multipliers));
    }
    StorePackssdw(out + i, Psrad(low, 15), Psrad(high, 15));
  }
  kPlainScalarRows[K - 1](out, lines, i, end);
}

}  // namespace

const PlainRow kPlainPackedRows[kTapPositions] = {
    Smooth3MmxRow, Q15MmxRow<2>, Q15MmxRow<3>, Q15MmxRow<4>,
    Q15MmxRow<5>,  Q15MmxRow<6>, Q15MmxRow<7>,
};

}  // namespace rerezez
