// AVX2 rows: sixteen samples per step; shorter runs take eight or four at a time.
#include "kernels/x86/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {

constinit const NarrowCheck kAvx2NarrowCheck = NarrowLine<Ymm>;
constinit const FastRows kAvx2ScalarRows = RowTable<false, Ymm, Xmm, XmmGroup>();
constinit const FastRows kAvx2PackedRows = RowTable<true, Ymm, Xmm, XmmGroup>();

}  // namespace rerezez
