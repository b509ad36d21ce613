// AVX-512 (F and BW) rows: thirty-two samples per step; shorter runs take sixteen, eight or four
// at a time.
#include "kernels/x86/rows.h"
#include "kernels/x86/zmm.h"

namespace rerezez {

constinit const NarrowCheck kAvx512NarrowCheck = NarrowLine<Zmm>;
constinit const FastRows kAvx512ScalarRows = RowTable<false, Zmm, Ymm, Xmm, XmmGroup>();
constinit const FastRows kAvx512PackedRows = RowTable<true, Zmm, Ymm, Xmm, XmmGroup>();

}  // namespace rerezez
