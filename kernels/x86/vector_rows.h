// The arithmetic of the fast rows, written once over a vector width.
//
// Each instruction-set file includes this under its own target flags and instantiates the rows
// with its own register types. Everything here has internal linkage: a copy compiled for AVX2
// can never be merged with, and run in place of, the copy compiled for SSE2.
//
// Every sample is computed from its own column alone (the lanes never mix), so the vector width
// does not matter: a packed sample equals what its group of four gives, and steps may overlap.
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

namespace rerezez {
namespace {

// What an instruction-set file's rows can do with its registers, stated by the file.
struct RowShape {
  // Narrow passes may be spread (see SpreadLines): the sums of a whole pass stay in registers.
  bool spreads;
  // Lines the folded steps compute side by side: more would spill their sums and line addresses
  // from the registers. Divides every number of lines a plan may ask for above 1.
  int32_t foldedLines;
};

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

// 1 2 1 over 4 at samples [i, i + kSamples). Wrapping: ((x + 1) * 2 + u + d) in 16 bits. Packed:
// the saturated pair sum plus 2, plus the doubled centre (which wraps), saturated.
template <class O, bool Packed>
[[gnu::always_inline]] inline typename O::V Smooth3Step(const int16_t* const* p, int32_t i) {
  using V = typename O::V;
  const V u = O::Load(p[0] + i), x = O::Load(p[1] + i), d = O::Load(p[2] + i);
  if constexpr (Packed) {
    const V s = O::AddSat16(O::AddSat16(u, d), O::Words(2));
    return O::Quarter16(O::AddSat16(O::Add16(x, x), s));
  } else {
    V s = O::Add16(x, O::Words(1));
    s = O::Add16(s, s);
    return O::Quarter16(O::Add16(O::Add16(s, u), d));
  }
}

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

// The samples [i, i + kSamples) of one term; p[K] is the centre line.
template <class O, int K, Term kTerm, bool kWatch>
[[gnu::always_inline]] inline typename O::V TermAt(const int16_t* const* p, int32_t i,
                                                   Q15Sums<O>& sums) {
  if constexpr (kTerm.kind == Term::kCentre) return O::Load(p[K] + i);
  if constexpr (kTerm.kind == Term::kAbove) return O::Load(p[K - kTerm.distance] + i);
  if constexpr (kTerm.kind == Term::kBelow) return O::Load(p[K + kTerm.distance] + i);
  if constexpr (kTerm.kind == Term::kPairSum) {
    const typename O::V s =
        O::AddSat16(O::Load(p[K - kTerm.distance] + i), O::Load(p[K + kTerm.distance] + i));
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
template <class O, int K, bool Folded, bool kWatch, int... Pair>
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
  (add(TermAt<O, K, T::At(2 * Pair), kWatch>(p, i, sums),
       TermAt<O, K, T::At(2 * Pair + 1), kWatch>(p, i, sums), T::Multipliers(Pair)),
   ...);
  return sums;
}

template <class O, int K, bool Folded, bool kWatch = false>
[[gnu::always_inline]] inline Q15Sums<O> Q15Products(const int16_t* const* p, int32_t i) {
  return Q15Products<O, K, Folded, kWatch>(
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
template <class O, int K, bool Packed, bool Narrow>
[[gnu::always_inline]] inline typename O::V Q15Step(const int16_t* const* p,
                                                    const int16_t* const* lines, int32_t i) {
  if constexpr (Packed || Narrow) {
    // Narrow: from samples within -16384..16383 the shifted sum stays within 16 bits (the
    // absolute coefficients of a row, both sides counted, add up to less than 65535), so the
    // saturating narrowing of the packed arithmetic keeps it as it is.
    const Q15Sums<O> sums = Q15Products<O, K, true>(p, i);
    return O::Q15Saturated(sums.low, sums.high);
  } else {
    const Q15Sums<O> sums = Q15Products<O, K, true, true>(p, i);
    if (O::AnyEqual16(sums.largest, O::Words(32767), sums.smallest, O::Words(-32768))) [[unlikely]]
      return SplitQ15Step<O, K>(lines, i);
    return O::Q15Wrapped(sums.low, sums.high);
  }
}

// `p` and `lines` hold the same line addresses: `p` as the step's own copy, `lines` for the rare
// path.
template <class O, int TapIndex, bool Packed, bool Narrow>
[[gnu::always_inline]] inline typename O::V Step(const int16_t* const* p,
                                                 const int16_t* const* lines, int32_t i) {
  if constexpr (TapIndex == 0)
    return Smooth3Step<O, Packed>(p, i);
  else
    return Q15Step<O, TapIndex + 1, Packed, Narrow>(p, lines, i);
}

// Where a step of O at the address `at` would start on a whole vector: samples from `at`, in
// (0, kSamples] (a step at 0 has been taken already).
template <class O>
int32_t FirstAlignedStep(const void* at) {
  constexpr uintptr_t kBytes = 2 * O::kSamples;
  const int32_t samples =
      static_cast<int32_t>((kBytes - reinterpret_cast<uintptr_t>(at) % kBytes) % kBytes / 2);
  return samples == 0 ? O::kSamples : samples;
}

// Stores one step; when streaming, straight to memory (the step is a whole aligned vector).
template <class O, bool Stream>
[[gnu::always_inline]] inline void Put(int16_t* p, typename O::V v) {
  if constexpr (Stream)
    O::Stream(p, v);
  else
    O::Store(p, v);
}

// Samples [i, i + kSamples) of Count lines; line l reads p + l.
template <class O, int TapIndex, bool Packed, bool Narrow, int Count, bool Stream>
[[gnu::always_inline]] inline void StepLines(int16_t* const* out, const int16_t* const* p,
                                             const Pass& pass, int32_t i) {
#pragma GCC unroll 8
  for (int l = 0; l < Count; ++l)
    Put<O, Stream>(out[l] + i, Step<O, TapIndex, Packed, Narrow>(p + l, pass.lines + l, i));
}

// How far ahead of a step (in samples) the source lines new to a pass are asked into the cache
// when the picture comes from memory: 2 KiB of each line, what the memory delivers in about its
// latency at a copy's rate (at 3840x2160 on the AMD family 26 machine, 3 taps streamed in passes
// of four lines: 2.01-2.05 ms a frame against 2.20-2.21 with 512 bytes ahead).
constexpr int32_t kFetchAhead = 1024;

// Asks for sample `at` of the lines a pass reads first (the lines above them were read by the
// pass before and are in the cache); only within the run, which the pass reads anyway.
template <int TapIndex, int Count>
[[gnu::always_inline]] inline void FetchAhead(const int16_t* const* p, int32_t at, int32_t m) {
  if (at >= m) return;
#pragma GCC unroll 8
  for (int l = 0; l < Count; ++l)
    _mm_prefetch(reinterpret_cast<const char*>(p[2 * TapIndex + 2 + l] + at), _MM_HINT_T0);
}

// How far ahead of a step (in samples) the output lines are asked into the cache where the pass
// says so.
constexpr int32_t kFetchOutAhead = 128;

template <int Count>
[[gnu::always_inline]] inline void FetchOutAhead(int16_t* const* out, int32_t at, int32_t m) {
  if (at >= m) return;
#pragma GCC unroll 8
  for (int l = 0; l < Count; ++l)
    _mm_prefetch(reinterpret_cast<const char*>(out[l] + at), _MM_HINT_T0);
}

// Adding 16384 (wrapping) makes exactly the samples outside -16384..16383 negative.
template <class O>
[[gnu::always_inline]] inline typename O::V OutsideNarrow(typename O::V v) {
  return O::Add16(v, O::Words(16384));
}

// Where the pass is narrow, its last Count lines are read here for the first time: they are
// checked on the way, sample for sample as the steps read them.
template <class O, int TapIndex, bool Narrow, int Count>
[[gnu::always_inline]] inline void CheckNewLines(const int16_t* const* p, int32_t i,
                                                 typename O::V& outside) {
  if constexpr (Narrow) {
#pragma GCC unroll 8
    for (int l = 0; l < Count; ++l)
      outside = O::Or(outside, OutsideNarrow<O>(O::Load(p[2 * TapIndex + 2 + l] + i)));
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

template <class O, int K, int Count, int Pair, int Line>
[[gnu::always_inline]] inline void SpreadProduct(SpreadSums<O, Count>& sums, typename O::V low,
                                                 typename O::V high) {
  constexpr int32_t kMultipliers = kSpreadMultipliers<K, Count>[Pair * Count + Line];
  if constexpr (kMultipliers != 0) {
    const typename O::V m = O::Dwords(kMultipliers);
    sums.low[Line] = O::MultiplyAccumulate(sums.low[Line], low, m);
    sums.high[Line] = O::MultiplyAccumulate(sums.high[Line], high, m);
  }
}

// Interleaves one pair of source lines and adds its products to every output line that reads
// it; the pass's last Count lines are checked on the way.
template <class O, int K, int Count, int Pair, int... Line>
[[gnu::always_inline]] inline void SpreadPair(const int16_t* const* p, int32_t i,
                                              SpreadSums<O, Count>& sums, typename O::V& outside,
                                              std::integer_sequence<int, Line...>) {
  const typename O::V a = O::Load(p[2 * Pair] + i), b = O::Load(p[2 * Pair + 1] + i);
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

// Samples [i, i + kSamples) of the Count lines of a narrow pass of the Q15 filter of reach K,
// spread: no pair sum of a narrow pass can reach the 16-bit limits, so the filter is a plain
// weighted sum of its source lines, and each source line's products can go to every output line
// that reads it. The folded steps add each line's pairs first, and then interleave and multiply
// the pair sums, for every output line anew; here each pair of neighbouring source lines is
// interleaved once for the whole pass and multiplied with each output line's two weights for
// them. That takes twice the multiply-adds but a fraction of the additions and interleavings,
// which on AVX-512 each go to one port only, where the multiply-adds of VNNI go to two. The sums
// of all output lines stay in registers: 32-bit code, with eight, keeps the folded steps.
template <class O, int K, int Count, bool Stream>
[[gnu::always_inline]] inline void SpreadLines(int16_t* const* out, const int16_t* const* p,
                                               int32_t i, typename O::V& outside) {
  static_assert(Count % 2 == 0, "the pairs of source lines must fill the pass");
  SpreadLines<O, K, Count, Stream>(out, p, i, outside,
                                   std::make_integer_sequence<int, K + Count / 2>());
}

// One step of a sweep: samples [i, i + kSamples) of its Count lines, the new lines of a narrow
// pass checked.
template <class O, int TapIndex, bool Packed, bool Narrow, int Count, bool Stream, bool Spread>
[[gnu::always_inline]] inline void StepPass(int16_t* const* out, const int16_t* const* p,
                                            const Pass& pass, int32_t i, typename O::V& outside) {
  if constexpr (Spread) {
    SpreadLines<O, TapIndex + 1, Count, Stream>(out, p, i, outside);
  } else {
    StepLines<O, TapIndex, Packed, Narrow, Count, Stream>(out, p, pass, i);
    CheckNewLines<O, TapIndex, Narrow, Count>(p, i, outside);
  }
}

// Whether the step at i of every output line is a whole aligned vector: then all of them are,
// from there on.
template <class O, int Count>
bool StoresAligned(int16_t* const* out, int32_t i) {
  uintptr_t offsets = 0;
#pragma GCC unroll 8
  for (int l = 0; l < Count; ++l) offsets |= reinterpret_cast<uintptr_t>(out[l] + i);
  return offsets % sizeof(typename O::V) == 0;
}

// Steps [i, end) of a sweep (see Sweep), streamed or not; returns where they stopped.
template <class O, int TapIndex, bool Packed, bool Narrow, int Count, bool Stream, bool Spread>
[[gnu::always_inline]] inline int32_t Steps(int16_t* const* out, const int16_t* const* p,
                                            const Pass& pass, int32_t i, int32_t end, int32_t m,
                                            bool fetchIn, bool fetchOut, typename O::V& outside) {
  for (; i + O::kSamples <= end; i += O::kSamples) {
    if (fetchIn) FetchAhead<TapIndex, Count>(p, i + kFetchAhead, m);
    if (fetchOut) FetchOutAhead<Count>(out, i + kFetchOutAhead, m);
    StepPass<O, TapIndex, Packed, Narrow, Count, Stream, Spread>(out, p, pass, i, outside);
  }
  return i;
}

// The steps [from, to) of a sweep that stream, where every output line's vectors lie alike (else
// none: from = to = m). They are the whole vectors from the first one on a boundary on, except
// those that the first or the last step overlaps, which are stored with it the ordinary way: a
// streamed store to a cache line that an ordinary store has just brought into the cache costs
// more than the line (on the AMD family 26 machine, 3 taps at 1920x1080 in passes of eight lines
// on pictures 16 bytes past a 64-byte boundary: 0.40 ms a frame with those vectors streamed too,
// 0.32 without).
template <class O, int Count>
void StreamedRange(int16_t* const* out, int32_t m, int32_t& from, int32_t& to) {
  constexpr int32_t k = O::kSamples;
  from = to = m;
  const int32_t first = FirstAlignedStep<O>(out[0]) % k;  // samples before the first whole vector
  if (first + k > m || !StoresAligned<O, Count>(out, first)) return;
  const int32_t end = first + (m - first) / k * k;  // after the last whole vector
  const int32_t streamFrom = first > 0 ? first + k : 0, streamTo = end < m ? end - k : end;
  if (streamFrom < streamTo) from = streamFrom, to = streamTo;
}

// Writes samples [0, m) of Count lines in steps of O::kSamples (m is at least one step): the
// steps StreamedRange gives in a streamed pass are streamed, the others stored the ordinary way.
// After a first step at 0 the ordinary steps start on whole vectors of the first line's source
// line (of its output line before streamed steps), so that the many loads rarely straddle two
// cache lines; the last step is moved back to end at m. Where the pass says so, the new source
// lines are fetched ahead, and the output lines. Steps may overlap: a sample comes out the same
// from any step. The addresses are copied first so that the stores, which may alias anything,
// cannot force them to be read again on every step. Streamed stores are left unfenced
// (EndStreamedStores). Returns false when a narrow pass found a sample outside the narrow range
// in its last lines.
template <class O, int TapIndex, bool Packed, bool Narrow, int Count, bool Stream,
          bool Spread = false>
bool Sweep(const Pass& pass, int32_t m) {
  static_assert(Narrow || !Spread, "only narrow passes can be spread");
  constexpr int kLines = 2 * TapIndex + 2 + Count;
  const int16_t* p[kLines];
#pragma GCC unroll 32
  for (int j = 0; j < kLines; ++j) p[j] = pass.lines[j];
  int16_t* out[Count];
#pragma GCC unroll 8
  for (int l = 0; l < Count; ++l) out[l] = pass.out[l];
  const bool fetchOut = pass.fetchOut, fetchIn = pass.fetchIn;
  typename O::V outside = O::Words(0);

  int32_t streamFrom = m, streamTo = m;
  if constexpr (Stream) StreamedRange<O, Count>(out, m, streamFrom, streamTo);
  int32_t i = 0;
  if (streamFrom > 0) {
    StepPass<O, TapIndex, Packed, Narrow, Count, false, Spread>(out, p, pass, 0, outside);
    i = streamFrom < m ? streamFrom - O::kSamples : FirstAlignedStep<O>(p[TapIndex + 1]);
  }
  // The ordinary steps up to the streamed ones, the streamed ones, then the ordinary steps to m,
  // each kind written once.
  for (;;) {
    i = Steps<O, TapIndex, Packed, Narrow, Count, false, Spread>(out, p, pass, i, streamFrom, m,
                                                                 fetchIn, fetchOut, outside);
    if (streamFrom == m) break;
    if constexpr (Stream)
      i = Steps<O, TapIndex, Packed, Narrow, Count, true, Spread>(out, p, pass, i, streamTo, m,
                                                                  fetchIn, fetchOut, outside);
    streamFrom = m;
  }
  if (i < m)
    StepPass<O, TapIndex, Packed, Narrow, Count, false, Spread>(out, p, pass, m - O::kSamples,
                                                                outside);
  return !O::AnyNegative16(outside);
}

// The samples a fast row computes: the whole run when wrapping, all whole groups when packed
// (the samples after them follow the plain arithmetic).
template <bool Packed>
int32_t FastSamples(int32_t n) {
  return Packed ? n / 4 * 4 : n;
}

// Count lines of a pass side by side, without the watch over the pair sums where the lines are
// narrow (only the wrapping Q15 arithmetic has one; where the rows spread, the packed one checks
// the new lines for the passes after it). Returns false when the pass turned out not to be
// narrow; it must then be swept again with the watch.
template <RowShape S, class O, int TapIndex, bool Packed, int Count, bool Stream>
bool SweepSideBySide(const Pass& pass, int32_t m) {
  if constexpr (TapIndex > 0 && (!Packed || S.spreads))
    if (pass.narrow) return Sweep<O, TapIndex, Packed, true, Count, Stream>(pass, m);
  return Sweep<O, TapIndex, Packed, false, Count, Stream>(pass, m);
}

// Sweeps the lines of a pass `Lines` at a time; the part from line l checks the pass's lines from
// l + 2K, so that together they check the pass's last `count` lines.
template <RowShape S, class O, int TapIndex, bool Packed, int Lines, bool Stream>
bool SweepParts(const Pass& pass, int32_t m) {
  Pass part = pass;
  part.count = Lines;
  bool narrow = true;
  for (int32_t first = 0; first < pass.count; first += Lines) {
    for (int l = 0; l < Lines; ++l) part.out[l] = pass.out[first + l];
    for (int j = 0; j < 2 * TapIndex + 2 + Lines; ++j) part.lines[j] = pass.lines[first + j];
    narrow = SweepSideBySide<S, O, TapIndex, Packed, Lines, Stream>(part, m) && narrow;
  }
  return narrow;
}

// A pass of several lines side by side: a narrow pass spread whole where the rows can and the
// plan asks for it, other passes in folded parts.
template <RowShape S, class O, int TapIndex, bool Packed, bool Stream>
bool SweepPass(const Pass& pass, int32_t m) {
  if constexpr (S.spreads && TapIndex > 0) {
    if (pass.narrow && pass.spread && pass.count == kPassLines)
      return Sweep<O, TapIndex, Packed, true, kPassLines, Stream, true>(pass, m);
    if (pass.narrow && pass.spread && pass.count == kPassLines / 2)
      return Sweep<O, TapIndex, Packed, true, kPassLines / 2, Stream, true>(pass, m);
  }
  return SweepParts<S, O, TapIndex, Packed, S.foldedLines, Stream>(pass, m);
}

// A FastRow in steps of O: returns the samples written in every line of the pass, 0 for runs
// shorter than one step, and -1 when a narrow pass turned out not to be narrow (what it wrote must
// be written again). Runs shorter than a step are left to the plain rows, and single lines are
// never streamed (a streamed picture has a few at its end): only pictures a few pixels wide and
// those few lines would use rows of narrower steps or streamed single lines, which would grow the
// DLL for no speed a frame shows.
template <RowShape S, int TapIndex, bool Packed, class O>
int32_t Row(const Pass& pass, int32_t n) {
  const int32_t m = FastSamples<Packed>(n);
  if (m < O::kSamples) return 0;
  bool narrow;
  if (pass.count % S.foldedLines != 0)
    narrow = SweepParts<S, O, TapIndex, Packed, 1, false>(pass, m);
  else if (pass.stream)
    narrow = SweepPass<S, O, TapIndex, Packed, true>(pass, m);
  else
    narrow = SweepPass<S, O, TapIndex, Packed, false>(pass, m);
  return narrow ? m : kNotNarrow;
}

// Whether the first n samples of a line lie within -16384..16383.
template <class O>
bool NarrowLine(const int16_t* line, int32_t n) {
  typename O::V outside = O::Words(0);
  int32_t i = 0;
  for (; i + O::kSamples <= n; i += O::kSamples)
    outside = O::Or(outside, OutsideNarrow<O>(O::Load(line + i)));
  if (O::AnyNegative16(outside)) return false;
  for (; i < n; ++i)
    if (line[i] < -16384 || line[i] > 16383) return false;
  return true;
}

// The rows of every filter length in steps of O, for an instruction set's tables
// (constant-initialised: the DLL runs no initialisers).
template <RowShape S, bool Packed, class O, int... TapIndex>
constexpr FastRows RowTable(std::integer_sequence<int, TapIndex...>) {
  static_assert(S.foldedLines > 0 && kPassLines / 2 % S.foldedLines == 0,
                "the folded parts must fill every pass of several lines");
  return {Row<S, TapIndex, Packed, O>...};
}
template <RowShape S, bool Packed, class O>
constexpr FastRows RowTable() {
  return RowTable<S, Packed, O>(std::make_integer_sequence<int, kTapPositions>());
}

}  // namespace
}  // namespace rerezez
