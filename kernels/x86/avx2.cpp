// AVX2 rows: not yet written; the plain rows run instead.
#include "kernels/rows.h"

namespace rerezez {
const FastRow kAvx2ScalarRows[kTapPositions] = {};
const FastRow kAvx2PackedRows[kTapPositions] = {};
}  // namespace rerezez
