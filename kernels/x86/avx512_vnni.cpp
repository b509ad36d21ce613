// AVX-512 rows where the processor also has VNNI: the same rows, each multiply-add and its
// accumulation in one instruction.
#include "kernels/x86/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

// The packed rows have a use for narrow lines only where they spread them.
constinit const NarrowCheck kAvx512VnniPackedNarrowCheck = kRowsSpread ? NarrowLine<Zmm> : nullptr;
constinit const FastRows kAvx512VnniScalarRows = RowTable<false, Zmm, Ymm, Xmm, XmmGroup>();
constinit const FastRows kAvx512VnniPackedRows = RowTable<true, Zmm, Ymm, Xmm, XmmGroup>();

}  // namespace rerezez
