// SSE2 rows: not yet written; the plain rows run instead.
#include "kernels/rows.h"

namespace rerezez {
const FastRow kSse2ScalarRows[kTapPositions] = {};
const FastRow kSse2PackedRows[kTapPositions] = {};
}  // namespace rerezez
