// AVX-512 (F and BW) rows: thirty-two samples per step.
#include "kernels/x86/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

// Folded steps only, four lines side by side.
constexpr RowShape kShapeAvx512{.foldedLines = 4};

REREZEZ_ROW_SET(Avx512, kShapeAvx512, X86Steps<Zmm>);

}  // namespace rerezez
