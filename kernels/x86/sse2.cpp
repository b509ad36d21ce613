// SSE2 rows: eight samples per step.
#include "kernels/x86/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {

// Folded steps only, four lines side by side, each stored as it is computed (computed all before
// they were stored, the 3-tap rows lost to the plain rows at 720x480: docs/performance.md).
constexpr RowShape kShapeSse2{.foldedLines = 4, .streamsApart = false};

REREZEZ_ROW_SET(Sse2, kShapeSse2, X86Steps<Xmm>);

}  // namespace rerezez
