// SSE2 rows: eight samples per step.
#include "kernels/x86/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {

// Folded steps only, four lines side by side.
constexpr RowShape kShape{.spreads = false, .foldedLines = 4};

constinit const NarrowCheck kSse2NarrowCheck = NarrowLine<Xmm>;
constinit const FastRows kSse2ScalarRows = RowTable<kShape, false, X86Steps<Xmm>>();
constinit const FastRows kSse2PackedRows = RowTable<kShape, true, X86Steps<Xmm>>();

}  // namespace rerezez
