// The x86 arithmetic of the fast rows, written once over a vector width: the SSE2 and AVX2
// registers' operations (AVX-512's are in zmm.h), the Q15 terms laid out for PMADDWD, and the
// spread passes; kernels/sweep.h sweeps the passes with them.
//
// Each instruction-set file includes this under its own target flags and instantiates the rows
// with its own register types. Everything here has internal linkage: a copy compiled for AVX2
// can never be merged with, and run in place of, the copy compiled for SSE2.
#pragma once

#include <emmintrin.h>
#ifdef __AVX2__
#include <immintrin.h>
#endif

#include <array>
#include <cstdint>
#include <utility>

#include "kernels/coefficients.h"
#include "kernels/rows.h"
#include "kernels/sweep.h"

namespace rerezez {
namespace {

// 64-bit code: sixteen vector registers, thirty-two with AVX-512; 32-bit code has eight.
constexpr bool k64BitRegisters = sizeof(void*) == 8;

// Two 16-bit values side by side in each 32-bit lane, as PMADDWD multiplies them.
constexpr int32_t WordPair(int low, int high) {
  return static_cast<int32_t>(static_cast<uint16_t>(low) |
                              static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// Eight samples in an SSE2 register. The operations are named after what the rows need.
struct Xmm {
  using V = __m128i;
  static constexpr int32_t kSamples = 8;

  static V Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static void Store(int16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  static void Stream(int16_t* p, V v) { _mm_stream_si128(reinterpret_cast<V*>(p), v); }
  static V Words(int16_t v) { return _mm_set1_epi16(v); }
  static V Dwords(int32_t v) { return _mm_set1_epi32(v); }

  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V AddSat16(V a, V b) { return _mm_adds_epi16(a, b); }
  static V Quarter16(V a) { return _mm_srai_epi16(a, 2); }
  static V Max16(V a, V b) { return _mm_max_epi16(a, b); }
  static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
  static bool AnyEqual16(V a, V b, V c, V d) {
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(a, b), _mm_cmpeq_epi16(c, d))) != 0;
  }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static bool AnyNegative16(V a) { return (_mm_movemask_epi8(a) & 0xAAAA) != 0; }
  static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
  static V InterleaveLow(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V InterleaveHigh(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  // sum + a0 * b0 + a1 * b1 in each 32-bit lane.
  static V MultiplyAccumulate(V sum, V a, V b) { return Add32(sum, _mm_madd_epi16(a, b)); }

  // Sums of the low and the high interleaved halves, shifted right by 15 and narrowed: with
  // saturation, or keeping the low 16 bits (moved to the top of each lane and shifted back
  // arithmetically, the saturating narrowing then keeps them as they are).
  static V Q15Saturated(V low, V high) {
    return _mm_packs_epi32(_mm_srai_epi32(low, 15), _mm_srai_epi32(high, 15));
  }
  static V Q15Wrapped(V low, V high) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 1), 16),
                           _mm_srai_epi32(_mm_slli_epi32(high, 1), 16));
  }
};

#ifdef __AVX2__
// Sixteen samples in an AVX2 register. Interleaving and narrowing work within each 128-bit
// half, so a sum of interleaved halves narrows back to the samples' own order.
struct Ymm {
  using V = __m256i;
  static constexpr int32_t kSamples = 16;

  static V Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  static void Store(int16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static void Stream(int16_t* p, V v) { _mm256_stream_si256(reinterpret_cast<V*>(p), v); }
  static V Words(int16_t v) { return _mm256_set1_epi16(v); }
  static V Dwords(int32_t v) { return _mm256_set1_epi32(v); }

  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V AddSat16(V a, V b) { return _mm256_adds_epi16(a, b); }
  static V Quarter16(V a) { return _mm256_srai_epi16(a, 2); }
  static V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
  static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
  static bool AnyEqual16(V a, V b, V c, V d) {
    const V equal = _mm256_or_si256(_mm256_cmpeq_epi16(a, b), _mm256_cmpeq_epi16(c, d));
    return !_mm256_testz_si256(equal, equal);
  }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static bool AnyNegative16(V a) { return (_mm256_movemask_epi8(a) & 0xAAAAAAAAu) != 0; }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V InterleaveLow(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V InterleaveHigh(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V MultiplyAccumulate(V sum, V a, V b) { return Add32(sum, _mm256_madd_epi16(a, b)); }

  static V Q15Saturated(V low, V high) {
    return _mm256_packs_epi32(_mm256_srai_epi32(low, 15), _mm256_srai_epi32(high, 15));
  }
  static V Q15Wrapped(V low, V high) {
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(low, 1), 16),
                              _mm256_srai_epi32(_mm256_slli_epi32(high, 1), 16));
  }
};
#endif

// One input of a Q15 multiply-add: which lines it comes from and its weight.
struct Term {
  enum Kind { kCentre, kPairSum, kAbove, kBelow, kOne } kind;
  int distance;
  int16_t weight;
};

// The terms of a Q15 filter of reach K, in multiply-add order: terms 2j and 2j + 1 are
// interleaved and multiplied by their weights in one PMADDWD, which adds the two products.
// No sum can overflow 32 bits (see the coefficient checks), so any grouping gives exactly the
// per-sample formula.
//
// Folded: the centre X and the saturated pair sums S1..SK, the packed arithmetic. When their
// number is odd a vector of 1s weighted 16384 completes the last pair; otherwise the rounding
// enters as a 32-bit vector.
//
// Split: each line on its own, (above d, below d) weighted (c_d, c_d), which gives
// c_d * (a + b) exactly in 32 bits however large the sum; the centre goes with 1s weighted
// (c0, 16384).
template <int K, bool Folded>
struct Q15Terms {
  static constexpr int kPairs = Folded ? (K + 2) / 2 : K + 1;
  static constexpr bool kRoundingVector = Folded && (K + 1) % 2 == 0;

  static constexpr Term At(int t) {
    const int16_t* c = CoefficientTable[K - 1];
    if (Folded) {
      if (t == 0) return {Term::kCentre, 0, c[0]};
      if (t <= K) return {Term::kPairSum, t, c[t]};
      return {Term::kOne, 0, 16384};
    }
    const int d = t / 2;
    if (d == 0) return t == 0 ? Term{Term::kCentre, 0, c[0]} : Term{Term::kOne, 0, 16384};
    return {t % 2 ? Term::kBelow : Term::kAbove, d, c[d]};
  }
  static constexpr int32_t Multipliers(int pair) {
    return WordPair(At(2 * pair).weight, At(2 * pair + 1).weight);
  }
};

// Sums of the low and high interleaved halves, and, where asked, the largest and the smallest
// pair sum seen.
template <class O>
struct Q15Sums {
  typename O::V low, high;
  typename O::V largest = O::Words(-32768), smallest = O::Words(32767);
};

// The samples [i, i + kSamples) of one term; p[K] is the centre line, the lines at H from it
// are read in halves.
template <class O, int K, Term kTerm, bool kWatch, HalfLines H>
[[gnu::always_inline]] inline typename O::V TermAt(const int16_t* const* p, int32_t i,
                                                   Q15Sums<O>& sums) {
  constexpr int d = kTerm.distance;
  if constexpr (kTerm.kind == Term::kCentre) return LoadLine<O, H, 0>(p[K] + i);
  if constexpr (kTerm.kind == Term::kAbove) return LoadLine<O, H, d>(p[K - d] + i);
  if constexpr (kTerm.kind == Term::kBelow) return LoadLine<O, H, d>(p[K + d] + i);
  if constexpr (kTerm.kind == Term::kPairSum) {
    const typename O::V s =
        O::AddSat16(LoadLine<O, H, d>(p[K - d] + i), LoadLine<O, H, d>(p[K + d] + i));
    if constexpr (kWatch) {
      sums.largest = O::Max16(sums.largest, s);
      sums.smallest = O::Min16(sums.smallest, s);
    }
    return s;
  }
  return O::Words(1);
}

// Multiplies and adds all terms of one layout. Each pair's terms are loaded just before they
// are multiplied, so that few registers are live at a time.
template <class O, int K, bool Folded, bool kWatch, HalfLines H, int... Pair>
[[gnu::always_inline]] inline Q15Sums<O> Q15Products(const int16_t* const* p, int32_t i,
                                                     std::integer_sequence<int, Pair...>) {
  using T = Q15Terms<K, Folded>;
  Q15Sums<O> sums;
  // Where the rounding is a term, the sums start from zero.
  sums.low = sums.high = O::Dwords(T::kRoundingVector ? 16384 : 0);
  const auto add = [&](typename O::V a, typename O::V b, int32_t multipliers) {
    const typename O::V m = O::Dwords(multipliers);
    sums.low = O::MultiplyAccumulate(sums.low, O::InterleaveLow(a, b), m);
    sums.high = O::MultiplyAccumulate(sums.high, O::InterleaveHigh(a, b), m);
  };
  (add(TermAt<O, K, T::At(2 * Pair), kWatch, H>(p, i, sums),
       TermAt<O, K, T::At(2 * Pair + 1), kWatch, H>(p, i, sums), T::Multipliers(Pair)),
   ...);
  return sums;
}

template <class O, int K, bool Folded, bool kWatch = false, HalfLines H = HalfLines::kNone>
[[gnu::always_inline]] inline Q15Sums<O> Q15Products(const int16_t* const* p, int32_t i) {
  return Q15Products<O, K, Folded, kWatch, H>(
      p, i, std::make_integer_sequence<int, Q15Terms<K, Folded>::kPairs>());
}

// The wrapping Q15 filter of reach K at samples [i, i + kSamples) from the split terms, exact
// for any samples. Kept out of line: it is the rare path of Q15Step, and inlined, its loads would
// be shared with the usual path's and keep all lines in registers across both.
template <class O, int K>
[[gnu::noinline]] typename O::V SplitQ15Step(const int16_t* const* lines, int32_t i) {
  const Q15Sums<O> sums = Q15Products<O, K, false>(lines, i);
  return O::Q15Wrapped(sums.low, sums.high);
}

// The Q15 filter of reach K at samples [i, i + kSamples).
//
// Wrapping: while no pair sum reaches the 16-bit limits, the folded (packed) terms hold the
// exact sums and give the exact result, which is then narrowed keeping its low 16 bits. That is
// the usual case, and it takes half the multiplications of the split terms. Where the lines are
// known to be narrow no pair sum can reach the limits; elsewhere the step watches them and falls
// back to the split terms when one came out at 32767 or -32768 (saturated, or exactly there).
template <class O, int K, bool Packed, bool Narrow, HalfLines H>
[[gnu::always_inline]] inline typename O::V Q15Step(const int16_t* const* p,
                                                    const int16_t* const* lines, int32_t i) {
  if constexpr (Packed || Narrow) {
    // Narrow: from samples within -16384..16383 the shifted sum stays within 16 bits (the
    // absolute coefficients of a row, both sides counted, add up to less than 65535), so the
    // saturating narrowing of the packed arithmetic keeps it as it is.
    const Q15Sums<O> sums = Q15Products<O, K, true, false, H>(p, i);
    return O::Q15Saturated(sums.low, sums.high);
  } else {
    const Q15Sums<O> sums = Q15Products<O, K, true, true, H>(p, i);
    if (O::AnyEqual16(sums.largest, O::Words(32767), sums.smallest, O::Words(-32768))) [[unlikely]]
      return SplitQ15Step<O, K>(lines, i);
    return O::Q15Wrapped(sums.low, sums.high);
  }
}

// The weight of the source line at `distance` from the centre in the Q15 filter of reach K: 0
// beyond the reach.
template <int K>
constexpr int16_t WeightAt(int distance) {
  const int d = distance < 0 ? -distance : distance;
  return d > K ? 0 : CoefficientTable[K - 1][d];
}

// The multipliers of a spread pass of Count lines: for each pair of source lines (2 * pair and
// 2 * pair + 1) and output line (whose centre is source line line + K) the two lines' weights,
// side by side as PMADDWD multiplies them.
template <int K, int Count>
constexpr std::array<int32_t, (K + Count / 2) * Count> SpreadMultiplierTable() {
  std::array<int32_t, (K + Count / 2) * Count> table{};
  for (int pair = 0; pair < K + Count / 2; ++pair)
    for (int line = 0; line < Count; ++line)
      table[pair * Count + line] =
          WordPair(WeightAt<K>(2 * pair - line - K), WeightAt<K>(2 * pair + 1 - line - K));
  return table;
}
template <int K, int Count>
constexpr std::array<int32_t, (K + Count / 2) * Count> kSpreadMultipliers =
    SpreadMultiplierTable<K, Count>();

// The sums of the low and the high interleaved halves of each output line of a pass.
template <class O, int Count>
struct SpreadSums {
  typename O::V low[Count], high[Count];
};

// Multipliers known when compiled, in every 32-bit lane: as O takes them for the spread steps,
// where it has a way of its own.
template <class O, int32_t kMultipliers>
[[gnu::always_inline]] inline typename O::V SpreadMultipliers() {
  if constexpr (requires { O::template SpreadMultipliers<kMultipliers>(); })
    return O::template SpreadMultipliers<kMultipliers>();
  else
    return O::Dwords(kMultipliers);
}

// A source line of a spread step, loaded as O prefers for the spread steps.
template <class O>
[[gnu::always_inline]] inline typename O::V LoadSpread(const int16_t* p) {
  if constexpr (requires { O::LoadOnce(p); })
    return O::LoadOnce(p);
  else
    return O::Load(p);
}

template <class O, int K, int Count, int Pair, int Line>
[[gnu::always_inline]] inline void SpreadProduct(SpreadSums<O, Count>& sums, typename O::V low,
                                                 typename O::V high) {
  constexpr int32_t kMultipliers = kSpreadMultipliers<K, Count>[Pair * Count + Line];
  if constexpr (kMultipliers != 0) {
    const typename O::V multipliers = SpreadMultipliers<O, kMultipliers>();
    sums.low[Line] = O::MultiplyAccumulate(sums.low[Line], low, multipliers);
    sums.high[Line] = O::MultiplyAccumulate(sums.high[Line], high, multipliers);
  }
}

// Interleaves one pair of source lines and adds its products to every output line that reads
// it; the pass's last Count lines are checked on the way.
template <class O, int K, int Count, int Pair, int... Line>
[[gnu::always_inline]] inline void SpreadPair(const int16_t* const* p, int32_t i,
                                              SpreadSums<O, Count>& sums, typename O::V& outside,
                                              std::integer_sequence<int, Line...>) {
  const typename O::V a = LoadSpread<O>(p[2 * Pair] + i), b = LoadSpread<O>(p[2 * Pair + 1] + i);
  if constexpr (2 * Pair >= 2 * K)
    outside = O::Or(outside, O::Or(OutsideNarrow<O>(a), OutsideNarrow<O>(b)));
  const typename O::V low = O::InterleaveLow(a, b), high = O::InterleaveHigh(a, b);
  (SpreadProduct<O, K, Count, Pair, Line>(sums, low, high), ...);
}

template <class O, int K, int Count, bool Stream, int... Pair>
[[gnu::always_inline]] inline void SpreadLines(int16_t* const* out, const int16_t* const* p,
                                               int32_t i, typename O::V& outside,
                                               std::integer_sequence<int, Pair...>) {
  SpreadSums<O, Count> sums;
#pragma GCC unroll 8
  for (int l = 0; l < Count; ++l) sums.low[l] = sums.high[l] = O::Dwords(16384);  // the rounding
  (SpreadPair<O, K, Count, Pair>(p, i, sums, outside, std::make_integer_sequence<int, Count>()),
   ...);
#pragma GCC unroll 8
  for (int l = 0; l < Count; ++l)
    Put<O, Stream>(out[l] + i, O::Q15Saturated(sums.low[l], sums.high[l]));
}

// O's operations with the x86 steps over them, as kernels/sweep.h takes them.
template <class O>
struct X86Steps : O {
  [[gnu::always_inline]] static void Fetch(const void* at) {
    _mm_prefetch(static_cast<const char*>(at), _MM_HINT_T0);
  }

  // `p` and `lines` hold the same line addresses: `p` as the step's own copy, `lines` for the
  // rare path.
  template <int TapIndex, bool Packed, bool Narrow, HalfLines H = HalfLines::kNone>
  [[gnu::always_inline]] static typename O::V Step(const int16_t* const* p,
                                                   const int16_t* const* lines, int32_t i) {
    if constexpr (TapIndex == 0)
      return Smooth3Step<O, Packed, H>(p, i);
    else
      return Q15Step<O, TapIndex + 1, Packed, Narrow, H>(p, lines, i);
  }

  // Samples [i, i + kSamples) of the Count lines of a narrow pass of the Q15 filter of reach K,
  // spread: no pair sum of a narrow pass can reach the 16-bit limits, so the filter is a plain
  // weighted sum of its source lines, and each source line's products can go to every output line
  // that reads it. The folded steps add each line's pairs first, and then interleave and multiply
  // the pair sums, for every output line anew; here each pair of neighbouring source lines is
  // interleaved once for the whole pass and multiplied with each output line's two weights for
  // them. That takes twice the multiply-adds but a fraction of the saturating additions and the
  // interleavings, which compete with the multiply-adds for the vector pipes on some processors
  // (docs/performance.md: "What the vector pipes take"). The sums of Group output lines stay in
  // registers at a time: with 32 registers the whole pass; with the eight of 32-bit code two lines
  // (four sums, a pair's two source lines or its two interleavings, and its multipliers), the
  // groups one after the other, each a pass of its own whose new lines are checked in it.
  template <int K, int Count, int Group, bool Stream>
  [[gnu::always_inline]] static void Spread(int16_t* const* out, const int16_t* const* p, int32_t i,
                                            typename O::V& outside) {
    static_assert(Group % 2 == 0 && Count % Group == 0, "the pairs of source lines fill a group");
#pragma GCC unroll 8
    for (int first = 0; first < Count; first += Group)
      SpreadLines<O, K, Group, Stream>(out + first, p + first, i, outside,
                                       std::make_integer_sequence<int, K + Group / 2>());
  }
};

}  // namespace
}  // namespace rerezez
