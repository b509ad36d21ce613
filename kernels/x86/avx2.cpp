// AVX2 rows: sixteen samples per step.
#include "kernels/x86/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {

// Folded steps only, four lines side by side; in 64-bit code all four computed before they are
// stored.
constexpr RowShape kShapeAvx2{.foldedLines = 4, .storesAfterSteps = k64BitRegisters};

REREZEZ_ROW_SET(Avx2, kShapeAvx2, X86Steps<Ymm>);

}  // namespace rerezez
