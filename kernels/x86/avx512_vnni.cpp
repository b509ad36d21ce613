// AVX-512 rows where the processor also has VNNI: the same rows, each multiply-add and its
// accumulation in one instruction, and narrow passes spread. 64-bit code only (kernels/x86/rows.h):
// its 32 vector registers hold the sums of a spread pass of eight lines.
#include "kernels/x86/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

#ifdef __x86_64__
constexpr RowShape kShapeAvx512Vnni{.spreads = true, .foldedLines = 4};

REREZEZ_ROW_SET(Avx512Vnni, kShapeAvx512Vnni, X86Steps<Zmm>);
#endif

}  // namespace rerezez
