// AVX-512 rows where the processor also has VNNI: the same rows, each multiply-add and its
// accumulation in one instruction.
#include "kernels/x86/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

// 64-bit code has 32 vector registers, which hold the sums of a spread pass of eight lines;
// 32-bit code, with eight, keeps the folded steps of four lines.
constexpr RowShape kShape{.spreads = sizeof(void*) == 8, .foldedLines = 4};

// Rows of their own only where they spread: the folded steps gain nothing beyond a run's noise
// from the one instruction (the 32-bit DLL's Smooth15Mmx on a Xeon with VNNI, through the frame
// callback: 0.331, 1.725 and 7.122 ms per frame at the bench's three sizes with it, 0.332, 1.660
// and 7.377 without), so where the rows cannot spread the tables stay empty and the path runs the
// AVX-512 rows.
template <bool Packed>
constexpr FastRows VnniRows() {
  if constexpr (kShape.spreads)
    return RowTable<kShape, Packed, X86Steps<Zmm>>();
  else
    return {};
}

// The packed rows have a use for narrow lines only where they spread them.
constinit const NarrowCheck kAvx512VnniPackedNarrowCheck =
    kShape.spreads ? NarrowLine<Zmm> : nullptr;
constinit const FastRows kAvx512VnniScalarRows = VnniRows<false>();
constinit const FastRows kAvx512VnniPackedRows = VnniRows<true>();

}  // namespace rerezez
