// The sweep of a fast row over a pass (steps along the run, streamed stores, the lines fetched
// ahead, the narrow lines checked on the way, passes taken in parts), written once over the vector
// operations and steps that each processor family supplies as a class O:
//
//   V, kSamples                   a vector of int16_t samples and how many it holds
//   Load, Store, Stream           unaligned load and store; a store to an aligned vector that
//                                 bypasses the caches where the family has one
//   Fetch(address)                asks for the cache line of an address
//   Words(v)                      v in every 16-bit lane
//   Add16, AddSat16, Or           wrapping and saturating 16-bit additions, bitwise or
//   Quarter16                     arithmetic shift right by 2 of every 16-bit lane
//   AnyNegative16(v)              whether any 16-bit lane is negative
//   Step<TapIndex, Packed, Narrow>(p, lines, i)
//                                 samples [i, i + kSamples) of one output line whose 2K + 1 source
//                                 lines are p[0..2K] (lines: the same addresses, for a rare path)
//   Step<TapIndex, Packed, Narrow, H>, LoadHalves
//                                 only where the rows read alternating lines in halves (RowShape):
//                                 the same step with the lines at H from its centre read by
//                                 LoadHalves
//   Spread<K, Count, Group, Stream>(out, p, i, outside)
//                                 only where the rows spread (RowShape): a step of a spread narrow
//                                 pass of Count lines, Group lines' sums in registers at a time
//
// A bench row "<frame>/<kernel>/<path>" and the DLL's ProcessFrame both reach a kernel's named
// row, such as Smooth7MmxRowAvx2 (REREZEZ_ROW_SET, at the end), through RunKernel and WalkFrame.
// The row's compile-time choices (taps, arithmetic, lines side by side, streams, narrow, spread,
// lines read in halves, lines stored after all their steps) are one Sweeping value; from the named
// row: Row (which Sweeping the pass needs) -> SweepPass (spread whole, or in folded parts) ->
// SweepParts (each part narrow or watched) -> SweepPart (its lines read whole, or alternately in
// halves) -> Sweep (the steps of one sweep, streamed where they can be) -> Steps (the loop) ->
// StepPass (one step of every line) -> the family's Step or Spread. The compiler inlines them all
// into the named row; where merging or inlining them changes the machine code, the bench decides
// (docs/performance.md).
//
// Each instruction-set file includes this under its own target flags and instantiates the rows
// with its own operations. Everything here has internal linkage: a copy compiled for AVX2 can
// never be merged with, and run in place of, the copy compiled for SSE2.
//
// Every sample is computed from its own column alone (the lanes never mix), so the vector width
// does not matter: a packed sample equals what its group of four gives, and steps may overlap.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kernels/coefficients.h"
#include "kernels/rows.h"

namespace rerezez {
namespace {

// What an instruction-set file's rows can do with its registers, stated by the file.
struct RowShape {
  // The first tap index whose narrow passes may be spread (the family's Spread), the sums of a
  // whole pass in registers; kTapPositions: none. The packed rows below it have no use for narrow
  // lines.
  int32_t spreadsFrom = kTapPositions;
  // Lines the folded steps compute side by side: more would spill their sums and line addresses
  // from the registers. Divides every number of lines a plan may ask for above 1.
  int32_t foldedLines;
  // Streamed passes and the others swept by code of their own, which the compiler lays out for
  // each alone: faster for the short filters in the eight registers of 32-bit code, where one
  // sweep for both takes up to a fifth longer; else one sweep for both, a third less code
  // (docs/performance.md).
  bool streamsApart = true;
  // Where every other source line of a folded sweep starts half a vector off a whole one (a
  // stride of an odd number of half vectors, such as 720 pixels with 64-byte vectors), those
  // lines are read in halves, which never straddle two cache lines.
  bool halvesWhereLinesAlternate = false;
  // The folded steps of a part compute all its lines before they store them, so that each source
  // line the lines share is read once: a store may alias the source, and a line read before it
  // is read again after it. Faster with the registers of 64-bit code; in the eight of 32-bit code
  // the results and the shared lines do not fit (docs/performance.md).
  bool storesAfterSteps = false;
};

// What one sweep does, fixed when it is compiled.
struct Sweeping {
  int tapIndex;  // the filter length's position: 0 is 3 taps
  bool packed;   // the packed (saturating) arithmetic, else the wrapping one
  int lines;     // output lines side by side
  // The steps on whole aligned vectors may be streamed, where the pass asks for it (a pass that
  // does not stream runs exactly the ordinary steps).
  bool streams;
  // The lines are narrow: no watch over the pair sums, and the pass's last lines are checked.
  bool narrow = false;
  bool spread = false;  // the family's Spread computes the steps (narrow passes only)
  // In groups of so many lines whose sums the registers hold, one group after the other in each
  // step (each reads the step's source lines again, from the nearest cache).
  int spreadLines = 0;
  // Every other source line starts half a vector off a whole one: the lines at an odd distance
  // from the first output line's centre, on whose whole vectors the steps lie, are read in halves.
  bool alternate = false;
  bool storesAfterSteps = false;  // the folded steps of all lines computed before they are stored
};

// Which of a step's source lines it reads in halves, by their distance from its own centre.
enum class HalfLines { kNone, kOddDistance, kEvenDistance };

// The lines of output line `Line` of a sweep read in halves: its centre lies Line lines below
// the first output line's.
template <Sweeping W, int Line>
constexpr HalfLines HalfLinesOf() {
  if (!W.alternate) return HalfLines::kNone;
  return Line % 2 == 0 ? HalfLines::kOddDistance : HalfLines::kEvenDistance;
}

// Loads a line at `Distance` from a step's centre: in halves where H says so.
template <class O, HalfLines H, int Distance>
[[gnu::always_inline]] inline typename O::V LoadLine(const int16_t* p) {
  constexpr bool kHalves = H == HalfLines::kOddDistance    ? Distance % 2 != 0
                           : H == HalfLines::kEvenDistance ? Distance % 2 == 0
                                                           : false;
  if constexpr (kHalves)
    return O::LoadHalves(p);
  else
    return O::Load(p);
}

// 1 2 1 over 4 at samples [i, i + kSamples). Wrapping: ((x + 1) * 2 + u + d) in 16 bits. Packed:
// the saturated pair sum plus 2, plus the doubled centre (which wraps), saturated.
template <class O, bool Packed, HalfLines H = HalfLines::kNone>
[[gnu::always_inline]] inline typename O::V Smooth3Step(const int16_t* const* p, int32_t i) {
  using V = typename O::V;
  const V u = LoadLine<O, H, 1>(p[0] + i), x = LoadLine<O, H, 0>(p[1] + i),
          d = LoadLine<O, H, 1>(p[2] + i);
  if constexpr (Packed) {
    const V s = O::AddSat16(O::AddSat16(u, d), O::Words(2));
    return O::Quarter16(O::AddSat16(O::Add16(x, x), s));
  } else {
    V s = O::Add16(x, O::Words(1));
    s = O::Add16(s, s);
    return O::Quarter16(O::Add16(O::Add16(s, u), d));
  }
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

// How far ahead of a step (in samples) the source lines new to a pass are asked into the cache
// when the picture comes from memory: 2 KiB of each line, what the memory delivers in about its
// latency at a copy's rate (measured against 512 bytes: docs/performance.md).
constexpr int32_t kFetchAhead = 1024;

// Asks for sample `at` of the lines a pass reads first (the lines above them were read by the
// pass before and are in the cache); only within the run, which the pass reads anyway.
template <class O, Sweeping W>
[[gnu::always_inline]] inline void FetchAhead(const int16_t* const* p, int32_t at, int32_t m) {
  if (at >= m) return;
#pragma GCC unroll 8
  for (int l = 0; l < W.lines; ++l) O::Fetch(p[2 * W.tapIndex + 2 + l] + at);
}

// How far ahead of a step (in samples) the output lines are asked into the cache where the pass
// says so.
constexpr int32_t kFetchOutAhead = 128;

template <class O, Sweeping W>
[[gnu::always_inline]] inline void FetchOutAhead(int16_t* const* out, int32_t at, int32_t m) {
  if (at >= m) return;
#pragma GCC unroll 8
  for (int l = 0; l < W.lines; ++l) O::Fetch(out[l] + at);
}

// Adding 16384 (wrapping) makes exactly the samples outside -16384..16383 negative.
template <class O>
[[gnu::always_inline]] inline typename O::V OutsideNarrow(typename O::V v) {
  return O::Add16(v, O::Words(16384));
}

// The folded steps of StepPass where the lines alternate: each output line's lines read in
// halves by its own distance from the first output line's centre. (The ordinary steps keep their
// loop: written as this fold, they made the 32-bit rows' code larger.)
template <class O, Sweeping W, bool Stream, int... Line>
[[gnu::always_inline]] inline void StepAlternateLines(int16_t* const* out, const int16_t* const* p,
                                                      const Pass& pass, int32_t i,
                                                      typename O::V& outside,
                                                      std::integer_sequence<int, Line...>) {
  const auto step = [&]<int L>(std::integral_constant<int, L>) {
    return O::template Step<W.tapIndex, W.packed, W.narrow, HalfLinesOf<W, L>()>(p + L,
                                                                                 pass.lines + L, i);
  };
  // The last lines, at K + Line from the first output line's centre.
  const auto check = [&] {
    if constexpr (W.narrow)
      ((outside =
            O::Or(outside, OutsideNarrow<O>(LoadLine<O, HalfLinesOf<W, 0>(), W.tapIndex + 1 + Line>(
                               p[2 * W.tapIndex + 2 + Line] + i)))),
       ...);
  };
  // All lines computed before any is stored where the rows say so (storesAfterSteps); sweeps of
  // single lines store each as it is computed.
  if constexpr (W.storesAfterSteps) {
    const typename O::V v[] = {step(std::integral_constant<int, Line>{})...};
    check();
    (Put<O, Stream>(out[Line] + i, v[Line]), ...);
  } else {
    (Put<O, Stream>(out[Line] + i, step(std::integral_constant<int, Line>{})), ...);
    check();
  }
}

// One step of a sweep: samples [i, i + kSamples) of its lines; line l reads p + l. Where the pass
// is narrow, its last W.lines lines are read here for the first time: they are checked on the
// way, sample for sample as the steps read them. Where the rows say so (storesAfterSteps), every
// line's step is computed, and the last lines checked, before any is stored.
template <class O, Sweeping W, bool Stream>
[[gnu::always_inline]] inline void StepPass(int16_t* const* out, const int16_t* const* p,
                                            const Pass& pass, int32_t i, typename O::V& outside) {
  if constexpr (W.spread) {
    O::template Spread<W.tapIndex + 1, W.lines, W.spreadLines, Stream>(out, p, i, outside);
  } else if constexpr (W.alternate) {
    StepAlternateLines<O, W, Stream>(out, p, pass, i, outside,
                                     std::make_integer_sequence<int, W.lines>());
  } else if constexpr (W.storesAfterSteps) {
    typename O::V v[W.lines];
#pragma GCC unroll 8
    for (int l = 0; l < W.lines; ++l)
      v[l] = O::template Step<W.tapIndex, W.packed, W.narrow>(p + l, pass.lines + l, i);
    if constexpr (W.narrow) {
#pragma GCC unroll 8
      for (int l = 0; l < W.lines; ++l)
        outside = O::Or(outside, OutsideNarrow<O>(O::Load(p[2 * W.tapIndex + 2 + l] + i)));
    }
#pragma GCC unroll 8
    for (int l = 0; l < W.lines; ++l) Put<O, Stream>(out[l] + i, v[l]);
  } else {
#pragma GCC unroll 8
    for (int l = 0; l < W.lines; ++l)
      Put<O, Stream>(out[l] + i,
                     O::template Step<W.tapIndex, W.packed, W.narrow>(p + l, pass.lines + l, i));
    if constexpr (W.narrow) {
#pragma GCC unroll 8
      for (int l = 0; l < W.lines; ++l)
        outside = O::Or(outside, OutsideNarrow<O>(O::Load(p[2 * W.tapIndex + 2 + l] + i)));
    }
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
template <class O, Sweeping W, bool Stream>
[[gnu::always_inline]] inline int32_t Steps(int16_t* const* out, const int16_t* const* p,
                                            const Pass& pass, int32_t i, int32_t end, int32_t m,
                                            bool fetchIn, bool fetchOut, typename O::V& outside) {
  if constexpr (W.tapIndex == 0 && W.lines == 1) {
    // A 3-tap step of one line is a few instructions, which the loop's own would double: two
    // steps at a time, and where nothing is fetched (the usual case), no test for it.
    if (!fetchIn && !fetchOut) {
#pragma GCC unroll 2
      for (; i + O::kSamples <= end; i += O::kSamples)
        StepPass<O, W, Stream>(out, p, pass, i, outside);
      return i;
    }
  }
  for (; i + O::kSamples <= end; i += O::kSamples) {
    if (fetchIn) FetchAhead<O, W>(p, i + kFetchAhead, m);
    if (fetchOut) FetchOutAhead<O, W>(out, i + kFetchOutAhead, m);
    StepPass<O, W, Stream>(out, p, pass, i, outside);
  }
  return i;
}

// The steps [from, to) of a sweep that stream, where every output line's vectors lie alike (else
// none: from = to = m). They are the whole vectors from the first one on a boundary on, except
// those that the first or the last step overlaps, which are stored with it the ordinary way: a
// streamed store to a cache line that an ordinary store has just brought into the cache costs
// more than the line (docs/performance.md).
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

// Writes samples [0, m) of W.lines lines in steps of O::kSamples (m is at least one step): the
// steps StreamedRange gives in a streamed pass are streamed, the others stored the ordinary way.
// After a first step at 0 the ordinary steps start on whole vectors of the first line's source
// line (of its output line before streamed steps), so that the many loads rarely straddle two
// cache lines; the last step is moved back to end at m. Where the pass says so, the new source
// lines are fetched ahead, and the output lines. Steps may overlap: a sample comes out the same
// from any step. The addresses are copied first so that the stores, which may alias anything,
// cannot force them to be read again on every step. Streamed stores are left unfenced
// (EndStreamedStores). Returns false when a narrow pass found a sample outside the narrow range
// in its last lines.
template <class O, Sweeping W>
bool Sweep(const Pass& pass, int32_t m) {
  static_assert(W.narrow || !W.spread, "only narrow passes can be spread");
  constexpr int kLines = 2 * W.tapIndex + 2 + W.lines;
  const int16_t* p[kLines];
#pragma GCC unroll 32
  for (int j = 0; j < kLines; ++j) p[j] = pass.lines[j];
  int16_t* out[W.lines];
#pragma GCC unroll 8
  for (int l = 0; l < W.lines; ++l) out[l] = pass.out[l];
  const bool fetchOut = pass.fetchOut, fetchIn = pass.fetchIn;
  typename O::V outside = O::Words(0);

  int32_t streamFrom = m, streamTo = m;
  if constexpr (W.streams)
    if (pass.stream) StreamedRange<O, W.lines>(out, m, streamFrom, streamTo);
  int32_t i = 0;
  if (streamFrom > 0) {
    StepPass<O, W, false>(out, p, pass, 0, outside);
    i = streamFrom < m ? streamFrom - O::kSamples : FirstAlignedStep<O>(p[W.tapIndex + 1]);
  }
  // The ordinary steps up to the streamed ones, the streamed ones, then the ordinary steps to m,
  // each kind written once.
  for (;;) {
    i = Steps<O, W, false>(out, p, pass, i, streamFrom, m, fetchIn, fetchOut, outside);
    if (streamFrom == m) break;
    if constexpr (W.streams)
      i = Steps<O, W, true>(out, p, pass, i, streamTo, m, fetchIn, fetchOut, outside);
    streamFrom = m;
  }
  if (i < m) StepPass<O, W, false>(out, p, pass, m - O::kSamples, outside);
  return !O::AnyNegative16(outside);
}

// The samples a fast row computes: the whole run when wrapping, all whole groups when packed
// (the samples after them follow the plain arithmetic).
template <bool Packed>
int32_t FastSamples(int32_t n) {
  return Packed ? n / 4 * 4 : n;
}

// The sweep w of lines known to be narrow; spread over `lines` lines.
constexpr Sweeping Narrowed(Sweeping w) {
  w.narrow = true;
  return w;
}
constexpr Sweeping Alternating(Sweeping w) {
  w.alternate = true;
  return w;
}
constexpr Sweeping SpreadOver(Sweeping w, int lines, int group) {
  w.narrow = w.spread = true;
  w.lines = lines;
  w.spreadLines = group;
  return w;
}

// Whether every other source line of a part starts half a vector off a whole one: the lines at
// an odd distance from its first output line's centre.
template <class O, Sweeping W>
bool LinesAlternate(const Pass& part) {
  constexpr uintptr_t kHalf = sizeof(typename O::V) / 2;
  const uintptr_t centre = reinterpret_cast<uintptr_t>(part.lines[W.tapIndex + 1]);
  for (int j = 0; j < 2 * W.tapIndex + 2 + W.lines; ++j) {
    const uintptr_t offset = (reinterpret_cast<uintptr_t>(part.lines[j]) - centre) % (2 * kHalf);
    if (offset != ((j - W.tapIndex - 1) % 2 != 0 ? kHalf : 0)) return false;
  }
  return true;
}

// One part of a pass, its alternating lines read in halves where the rows do so.
template <RowShape S, class O, Sweeping W>
[[gnu::always_inline]] inline bool SweepPart(const Pass& part, int32_t m) {
  if constexpr (S.halvesWhereLinesAlternate)
    if (LinesAlternate<O, W>(part)) return Sweep<O, Alternating(W)>(part, m);
  return Sweep<O, W>(part, m);
}

// Sweeps the lines of a pass W.lines at a time, side by side; the part from line l checks the
// pass's lines from l + 2K, so that together they check the pass's last `count` lines. A narrow
// part goes without the watch over the pair sums (only the wrapping Q15 arithmetic has one; where
// the rows spread, the packed one checks the new lines for the passes after it). Returns false
// when the pass turned out not to be narrow; it must then be swept again with the watch.
template <RowShape S, class O, Sweeping W>
[[gnu::always_inline]] inline bool SweepParts(const Pass& pass, int32_t m) {
  constexpr bool kNarrows = W.tapIndex > 0 && (!W.packed || W.tapIndex >= S.spreadsFrom);
  Pass part = pass;
  part.count = W.lines;
  bool narrow = true;
  for (int32_t first = 0; first < pass.count; first += W.lines) {
    for (int l = 0; l < W.lines; ++l) part.out[l] = pass.out[first + l];
    for (int j = 0; j < 2 * W.tapIndex + 2 + W.lines; ++j) part.lines[j] = pass.lines[first + j];
    bool partNarrow = false;
    if constexpr (kNarrows)
      partNarrow =
          part.narrow ? SweepPart<S, O, Narrowed(W)>(part, m) : SweepPart<S, O, W>(part, m);
    else
      partNarrow = SweepPart<S, O, W>(part, m);
    narrow = partNarrow && narrow;
  }
  return narrow;
}

// A pass of several lines side by side: a narrow pass spread whole where the rows can and the
// plan asks for it, other passes in parts of W.lines.
template <RowShape S, class O, Sweeping W>
bool SweepPass(const Pass& pass, int32_t m) {
  if constexpr (W.tapIndex > 0 && W.tapIndex >= S.spreadsFrom) {
    if (pass.narrow && pass.spread && pass.count == kPassLines)
      return Sweep<O, SpreadOver(W, kPassLines, kPassLines)>(pass, m);
    if (pass.narrow && pass.spread && pass.count == kPassLines / 2)
      return Sweep<O, SpreadOver(W, kPassLines / 2, kPassLines / 2)>(pass, m);
  }
  return SweepParts<S, O, W>(pass, m);
}

// A FastRow in steps of O: returns the samples written in every line of the pass, 0 for runs
// shorter than one step, and -1 when a narrow pass turned out not to be narrow (what it wrote must
// be written again). Runs shorter than a step are left to the plain rows, and single lines are
// never streamed (a streamed picture has a few at its end): only pictures a few pixels wide and
// those few lines would use rows of narrower steps or streamed single lines, which would grow the
// DLL for no speed a frame shows.
template <RowShape S, int TapIndex, bool Packed, class O>
[[gnu::always_inline]] inline int32_t Row(const Pass& pass, int32_t n) {
  const int32_t m = FastSamples<Packed>(n);
  if (m < O::kSamples) return 0;
  constexpr Sweeping kLineByLine{
      .tapIndex = TapIndex, .packed = Packed, .lines = 1, .streams = false};
  constexpr Sweeping kSideBySide{.tapIndex = TapIndex,
                                 .packed = Packed,
                                 .lines = S.foldedLines,
                                 .streams = true,
                                 .storesAfterSteps = S.storesAfterSteps};
  constexpr Sweeping kStored{.tapIndex = TapIndex,
                             .packed = Packed,
                             .lines = S.foldedLines,
                             .streams = false,
                             .storesAfterSteps = S.storesAfterSteps};
  constexpr Sweeping kOrdinary = S.streamsApart ? kStored : kSideBySide;
  bool narrow;
  if (pass.count % S.foldedLines != 0)
    narrow = SweepParts<S, O, kLineByLine>(pass, m);
  else if (S.streamsApart && !pass.stream)
    narrow = SweepPass<S, O, kOrdinary>(pass, m);
  else
    narrow = SweepPass<S, O, kSideBySide>(pass, m);
  return narrow ? m : kNotNarrow;
}

// Whether the first n samples of a line lie within -16384..16383.
template <class O>
[[gnu::always_inline]] inline bool NarrowLine(const int16_t* line, int32_t n) {
  typename O::V outside = O::Words(0);
  int32_t i = 0;
  for (; i + O::kSamples <= n; i += O::kSamples)
    outside = O::Or(outside, OutsideNarrow<O>(O::Load(line + i)));
  if (O::AnyNegative16(outside)) return false;
  for (; i < n; ++i)
    if (line[i] < -16384 || line[i] > 16383) return false;
  return true;
}

}  // namespace
}  // namespace rerezez

// The rows of the instruction set `Set` (Sse2, Avx2, ..., the suffix of every name it makes) in
// steps of O with the registers' shape S: one function per kernel, Smooth3RowSet ...
// Smooth15RowSet and Smooth3MmxRowSet ... Smooth15MmxRowSet, each the whole Row inlined, so that
// a profile and a disassembly name the row that ran; NarrowLineSet; and the table kRowsSet
// (constant-initialised: the DLL runs no initialisers). The 3-tap rows have no use for narrow
// lines, the packed rows only where they spread them.
#define REREZEZ_ROW_PAIR(Set, S, O, Taps, TapIndex)                \
  int32_t Smooth##Taps##Row##Set(const Pass& pass, int32_t n) {    \
    return Row<S, TapIndex, false, O>(pass, n);                    \
  }                                                                \
  int32_t Smooth##Taps##MmxRow##Set(const Pass& pass, int32_t n) { \
    return Row<S, TapIndex, true, O>(pass, n);                     \
  }
#define REREZEZ_PACKED_NARROW(Set, S, TapIndex) \
  (TapIndex >= S.spreadsFrom ? NarrowLine##Set : nullptr)
#define REREZEZ_ROW_SET(Set, S, O)                                                           \
  namespace {                                                                                \
  static_assert(S.foldedLines > 0 && kPassLines / 2 % S.foldedLines == 0,                    \
                "the folded parts must fill every pass of several lines");                   \
  REREZEZ_ROW_PAIR(Set, S, O, 3, 0)                                                          \
  REREZEZ_ROW_PAIR(Set, S, O, 5, 1)                                                          \
  REREZEZ_ROW_PAIR(Set, S, O, 7, 2)                                                          \
  REREZEZ_ROW_PAIR(Set, S, O, 9, 3)                                                          \
  REREZEZ_ROW_PAIR(Set, S, O, 11, 4)                                                         \
  REREZEZ_ROW_PAIR(Set, S, O, 13, 5)                                                         \
  REREZEZ_ROW_PAIR(Set, S, O, 15, 6)                                                         \
  bool NarrowLine##Set(const int16_t* line, int32_t n) {                                     \
    return NarrowLine<O>(line, n);                                                           \
  }                                                                                          \
  }                                                                                          \
  constinit const RowSet kRows##Set = {                                                      \
      {Smooth3Row##Set, Smooth5Row##Set, Smooth7Row##Set, Smooth9Row##Set, Smooth11Row##Set, \
       Smooth13Row##Set, Smooth15Row##Set},                                                  \
      {Smooth3MmxRow##Set, Smooth5MmxRow##Set, Smooth7MmxRow##Set, Smooth9MmxRow##Set,       \
       Smooth11MmxRow##Set, Smooth13MmxRow##Set, Smooth15MmxRow##Set},                       \
      {nullptr, NarrowLine##Set, NarrowLine##Set, NarrowLine##Set, NarrowLine##Set,          \
       NarrowLine##Set, NarrowLine##Set},                                                    \
      {nullptr, REREZEZ_PACKED_NARROW(Set, S, 1), REREZEZ_PACKED_NARROW(Set, S, 2),          \
       REREZEZ_PACKED_NARROW(Set, S, 3), REREZEZ_PACKED_NARROW(Set, S, 4),                   \
       REREZEZ_PACKED_NARROW(Set, S, 5), REREZEZ_PACKED_NARROW(Set, S, 6)}}
