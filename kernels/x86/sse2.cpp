// SSE2 rows: eight samples per step, a single group of four where the run is shorter.
#include "kernels/x86/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {

constinit const NarrowCheck kSse2NarrowCheck = NarrowLine<Xmm>;
constinit const FastRows kSse2ScalarRows = RowTable<false, Xmm, XmmGroup>();
constinit const FastRows kSse2PackedRows = RowTable<true, Xmm, XmmGroup>();

}  // namespace rerezez
