// AVX2 rows: sixteen samples per step.
#include "kernels/x86/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {

// Folded steps only, four lines side by side.
constexpr RowShape kShape{.spreads = false, .foldedLines = 4};

constinit const NarrowCheck kAvx2NarrowCheck = NarrowLine<Ymm>;
constinit const FastRows kAvx2ScalarRows = RowTable<kShape, false, X86Steps<Ymm>>();
constinit const FastRows kAvx2PackedRows = RowTable<kShape, true, X86Steps<Ymm>>();

}  // namespace rerezez
