// AVX-512 (F and BW) rows: thirty-two samples per step.
#include "kernels/x86/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

// Folded steps only, four lines side by side.
constexpr RowShape kShape{.spreads = false, .foldedLines = 4};

constinit const NarrowCheck kAvx512NarrowCheck = NarrowLine<Zmm>;
constinit const FastRows kAvx512ScalarRows = RowTable<kShape, false, X86Steps<Zmm>>();
constinit const FastRows kAvx512PackedRows = RowTable<kShape, true, X86Steps<Zmm>>();

}  // namespace rerezez
