// SSE2 rows: eight samples per step, a single group of four where the run is shorter.
#include "kernels/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {
namespace {

template <int TapIndex, bool Packed>
int32_t Sse2Row(int16_t* out, const int16_t* const* lines, int32_t n) {
  const int32_t m = FastSamples<Packed>(n);
  if (m >= Xmm::kSamples) {
    Sweep<Xmm, TapIndex, Packed>(out, lines, m);
  } else if (m >= XmmGroup::kSamples) {
    Sweep<XmmGroup, TapIndex, Packed>(out, lines, m);
  } else {
    return 0;
  }
  return m;
}

}  // namespace

const FastRow kSse2ScalarRows[kTapPositions] = {
    Sse2Row<0, false>, Sse2Row<1, false>, Sse2Row<2, false>, Sse2Row<3, false>,
    Sse2Row<4, false>, Sse2Row<5, false>, Sse2Row<6, false>,
};
const FastRow kSse2PackedRows[kTapPositions] = {
    Sse2Row<0, true>, Sse2Row<1, true>, Sse2Row<2, true>, Sse2Row<3, true>,
    Sse2Row<4, true>, Sse2Row<5, true>, Sse2Row<6, true>,
};

}  // namespace rerezez
