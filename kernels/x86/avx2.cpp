// AVX2 rows: sixteen samples per step; shorter runs take eight or four at a time.
#include "kernels/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {
namespace {

template <int TapIndex, bool Packed>
constexpr FastRow kRow = Row<TapIndex, Packed, Ymm, Xmm, XmmGroup>;

}  // namespace

const FastRow kAvx2ScalarRows[kTapPositions] = {
    kRow<0, false>, kRow<1, false>, kRow<2, false>, kRow<3, false>,
    kRow<4, false>, kRow<5, false>, kRow<6, false>,
};
const FastRow kAvx2PackedRows[kTapPositions] = {
    kRow<0, true>, kRow<1, true>, kRow<2, true>, kRow<3, true>,
    kRow<4, true>, kRow<5, true>, kRow<6, true>,
};

}  // namespace rerezez
