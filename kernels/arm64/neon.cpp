// NEON rows: eight samples per step, in the 128-bit registers every AArch64 processor has.
//
// A Q15 step multiplies each term by its weight straight into 32-bit sums, four lanes at a time
// (widening multiply-accumulate by a scalar), so the lanes stay in the samples' order and no
// interleaving is needed; the sums are narrowed by a shift of 15, saturating (packed) or keeping
// the low 16 bits (wrapping). Chosen by reasoning, not measured (no arm64 machine was at hand).
#include <arm_neon.h>

#include "kernels/arm64/rows.h"
#include "kernels/sweep.h"

namespace rerezez {
namespace {

// Folded steps only (spreading gains where multiply-adds are cheaper than additions, which is
// x86's case), four lines side by side as on x86: with 32 registers the sums never spill.
constexpr RowShape kShapeNeon{.foldedLines = 4};

struct Neon {
  using V = int16x8_t;
  static constexpr int32_t kSamples = 8;

  static V Load(const int16_t* p) { return vld1q_s16(p); }
  static void Store(int16_t* p, V v) { vst1q_s16(p, v); }
  // Ordinary stores: the NEON intrinsics have no store that bypasses the caches (AArch64's
  // non-temporal pair store is only a hint), and many cores skip reading cache lines that are
  // written whole in order.
  static void Stream(int16_t* p, V v) { vst1q_s16(p, v); }
  static void Fetch(const void* at) { __builtin_prefetch(at, 0, 3); }
  static V Words(int16_t v) { return vdupq_n_s16(v); }
  static V Add16(V a, V b) { return vaddq_s16(a, b); }
  static V AddSat16(V a, V b) { return vqaddq_s16(a, b); }
  static V Quarter16(V a) { return vshrq_n_s16(a, 2); }
  static V Or(V a, V b) { return vorrq_s16(a, b); }
  static bool AnyNegative16(V a) { return vminvq_s16(a) < 0; }

  // The low and the high four lanes' 32-bit sums.
  struct Sums {
    int32x4_t low, high;
  };
  [[gnu::always_inline]] static void Add(Sums& sums, V term, int16_t weight) {
    sums.low = vmlal_n_s16(sums.low, vget_low_s16(term), weight);
    sums.high = vmlal_high_n_s16(sums.high, term, weight);
  }

  // The Q15 filter of reach K. Packed: the saturated pair sums, as the packed arithmetic has them.
  // Wrapping: where the lines are narrow no pair sum leaves 16 bits and the pair is added first;
  // elsewhere each line is multiplied on its own, which is exact for any samples. No 32-bit sum
  // can overflow (see the coefficient checks), so the order of the additions does not matter.
  template <int K, bool Packed, bool Narrow>
  [[gnu::always_inline]] static V Q15Step(const int16_t* const* p, int32_t i) {
    const int16_t* c = CoefficientTable[K - 1];
    Sums sums = {vdupq_n_s32(16384), vdupq_n_s32(16384)};
    Add(sums, Load(p[K] + i), c[0]);
#pragma GCC unroll 8
    for (int d = 1; d <= K; ++d) {
      const V above = Load(p[K - d] + i), below = Load(p[K + d] + i);
      if constexpr (Packed) {
        Add(sums, AddSat16(above, below), c[d]);
      } else if constexpr (Narrow) {
        Add(sums, Add16(above, below), c[d]);
      } else {
        Add(sums, above, c[d]);
        Add(sums, below, c[d]);
      }
    }
    if constexpr (Packed)
      return vcombine_s16(vqshrn_n_s32(sums.low, 15), vqshrn_n_s32(sums.high, 15));
    else
      return vcombine_s16(vshrn_n_s32(sums.low, 15), vshrn_n_s32(sums.high, 15));
  }

  template <int TapIndex, bool Packed, bool Narrow>
  [[gnu::always_inline]] static V Step(const int16_t* const* p, const int16_t* const*, int32_t i) {
    if constexpr (TapIndex == 0)
      return Smooth3Step<Neon, Packed>(p, i);
    else
      return Q15Step<TapIndex + 1, Packed, Narrow>(p, i);
  }
};

}  // namespace

REREZEZ_ROW_SET(Neon, kShapeNeon, Neon);

}  // namespace rerezez
