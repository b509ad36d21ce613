// AVX-512 (F and BW) rows: thirty-two samples per step.
#include "kernels/x86/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

// Folded steps only, four lines side by side. In 64-bit code, alternating lines are read in
// halves (the DLL has no room for a second sweep of every folded part), and the four lines are
// computed before they are stored.
#ifdef __x86_64__
constexpr bool kHalvesWhereLinesAlternate = true;
#else
constexpr bool kHalvesWhereLinesAlternate = false;
#endif
constexpr RowShape kShapeAvx512{.foldedLines = 4,
                                .halvesWhereLinesAlternate = kHalvesWhereLinesAlternate,
                                .storesAfterSteps = k64BitRegisters};

REREZEZ_ROW_SET(Avx512, kShapeAvx512, X86Steps<Zmm>);

}  // namespace rerezez
