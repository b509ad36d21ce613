// AVX-512 rows where the processor also has VNNI: each multiply-add and its accumulation in one
// instruction, and narrow passes spread.
//
// In 64-bit code the same rows as AVX-512's otherwise; its 32 vector registers hold the sums of a
// whole spread pass of eight lines. In 32-bit code only the spread passes are its own: from 9
// taps, where the folded steps' pair sums cost more than reading the source lines again, a narrow
// pass of eight lines is spread two lines at a time (the eight registers hold their sums), the
// multipliers straight from memory; every other pass goes to the AVX-512 rows, whose folded steps
// the one instruction of VNNI did not make faster there (docs/performance.md).
#include "kernels/x86/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

#ifdef __x86_64__

constexpr RowShape kShapeAvx512Vnni{.spreadsFrom = 1,
                                    .foldedLines = 4,
                                    .halvesWhereLinesAlternate = true,
                                    .storesAfterSteps = true};

REREZEZ_ROW_SET(Avx512Vnni, kShapeAvx512Vnni, X86Steps<Zmm>);

#else

namespace {

bool NarrowLineAvx512Vnni(const int16_t* line, int32_t n) {
  return NarrowLine<X86Steps<Zmm> >(line, n);
}

template <int TapIndex, bool Packed>
int32_t FoldedRow(const Pass& pass, int32_t n) {
  return (Packed ? kRowsAvx512.packed : kRowsAvx512.scalar)[TapIndex](pass, n);
}

// A narrow pass of eight lines spread; any other pass folded by the AVX-512 row, which checks the
// last lines of a narrow pass itself in the wrapping arithmetic only: in the packed one they are
// checked here, after it (the pass it wrote is right whatever they hold).
template <int TapIndex, bool Packed>
int32_t SpreadRow(const Pass& pass, int32_t n) {
  constexpr Sweeping kSpread = SpreadOver(
      {.tapIndex = TapIndex, .packed = false, .lines = kPassLines, .streams = true}, kPassLines, 2);
  const int32_t m = FastSamples<Packed>(n);
  if (pass.narrow && pass.spread && pass.count == kPassLines && m >= Zmm::kSamples)
    return Sweep<X86Steps<Zmm>, kSpread>(pass, m) ? m : kNotNarrow;
  const int32_t done = FoldedRow<TapIndex, Packed>(pass, n);
  if (Packed && pass.narrow && done > 0)
    for (int l = 0; l < pass.count; ++l)
      if (!NarrowLineAvx512Vnni(pass.lines[2 * (TapIndex + 1) + l], n)) return kNotNarrow;
  return done;
}

#define REREZEZ_VNNI_ROW_PAIR(Taps, TapIndex, Row)                      \
  int32_t Smooth##Taps##RowAvx512Vnni(const Pass& pass, int32_t n) {    \
    return Row<TapIndex, false>(pass, n);                               \
  }                                                                     \
  int32_t Smooth##Taps##MmxRowAvx512Vnni(const Pass& pass, int32_t n) { \
    return Row<TapIndex, true>(pass, n);                                \
  }
REREZEZ_VNNI_ROW_PAIR(3, 0, FoldedRow)
REREZEZ_VNNI_ROW_PAIR(5, 1, FoldedRow)
REREZEZ_VNNI_ROW_PAIR(7, 2, FoldedRow)
REREZEZ_VNNI_ROW_PAIR(9, 3, SpreadRow)
REREZEZ_VNNI_ROW_PAIR(11, 4, SpreadRow)
REREZEZ_VNNI_ROW_PAIR(13, 5, SpreadRow)
REREZEZ_VNNI_ROW_PAIR(15, 6, SpreadRow)
#undef REREZEZ_VNNI_ROW_PAIR

}  // namespace

constinit const RowSet kRowsAvx512Vnni = {
    {Smooth3RowAvx512Vnni, Smooth5RowAvx512Vnni, Smooth7RowAvx512Vnni, Smooth9RowAvx512Vnni,
     Smooth11RowAvx512Vnni, Smooth13RowAvx512Vnni, Smooth15RowAvx512Vnni},
    {Smooth3MmxRowAvx512Vnni, Smooth5MmxRowAvx512Vnni, Smooth7MmxRowAvx512Vnni,
     Smooth9MmxRowAvx512Vnni, Smooth11MmxRowAvx512Vnni, Smooth13MmxRowAvx512Vnni,
     Smooth15MmxRowAvx512Vnni},
    {nullptr, NarrowLineAvx512Vnni, NarrowLineAvx512Vnni, NarrowLineAvx512Vnni,
     NarrowLineAvx512Vnni, NarrowLineAvx512Vnni, NarrowLineAvx512Vnni},
    {nullptr, nullptr, nullptr, NarrowLineAvx512Vnni, NarrowLineAvx512Vnni, NarrowLineAvx512Vnni,
     NarrowLineAvx512Vnni}};

#endif

}  // namespace rerezez
