// AVX-512 rows where the processor also has VNNI: the same rows, each multiply-add and its
// accumulation in one instruction.
#include "kernels/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

// 64-bit code has 32 vector registers, which hold the sums of a spread pass of eight lines;
// 32-bit code, with eight, keeps the folded steps of four lines.
constexpr RowShape kShape{.spreads = sizeof(void*) == 8, .foldedLines = 4};

// The packed rows have a use for narrow lines only where they spread them.
constinit const NarrowCheck kAvx512VnniPackedNarrowCheck =
    kShape.spreads ? NarrowLine<Zmm> : nullptr;
constinit const FastRows kAvx512VnniScalarRows = RowTable<kShape, false, Zmm, Ymm, Xmm, XmmGroup>();
constinit const FastRows kAvx512VnniPackedRows = RowTable<kShape, true, Zmm, Ymm, Xmm, XmmGroup>();

}  // namespace rerezez
