// Plain sample-by-sample arithmetic of the scalar kernels: the reference every fast scalar row
// is tested against, and the tail arithmetic of the packed kernels.
#include <cstdint>

#include "kernels/rows.h"

namespace rerezez {
namespace {

// Weights 1 2 1 in 16 bits that wrap, then an arithmetic shift: floor((2x + u + d + 2) / 4)
// for ordinary values, the low 16 bits of the sum otherwise.
void Smooth3Row(int16_t* out, const int16_t* const* lines, int32_t begin, int32_t end) {
  const int16_t* up = lines[0];
  const int16_t* centre = lines[1];
  const int16_t* down = lines[2];
  for (int32_t i = begin; i < end; ++i) {
    uint16_t s = static_cast<uint16_t>(centre[i] + 1);
    s = static_cast<uint16_t>(s + s);
    s = static_cast<uint16_t>(s + static_cast<uint16_t>(up[i]));
    s = static_cast<uint16_t>(s + static_cast<uint16_t>(down[i]));
    out[i] = static_cast<int16_t>(static_cast<int16_t>(s) >> 2);
  }
}

// Q15: widen to 32 bits, fold each pair of lines, add 16384, shift right by 15 (towards minus
// infinity) and keep the low 16 bits. The accumulator cannot overflow (see the row checks).
template <int K>
void Q15Row(int16_t* out, const int16_t* const* lines, int32_t begin, int32_t end) {
  const int16_t* c = CoefficientTable[K - 1];
  for (int32_t i = begin; i < end; ++i) {
    int32_t acc = c[0] * int32_t{lines[K][i]} + 16384;
    for (int d = 1; d <= K; ++d) acc += c[d] * (int32_t{lines[K - d][i]} + lines[K + d][i]);
    out[i] = static_cast<int16_t>(acc >> 15);
  }
}

}  // namespace

const PlainRow kPlainScalarRows[kTapPositions] = {
    Smooth3Row, Q15Row<2>, Q15Row<3>, Q15Row<4>, Q15Row<5>, Q15Row<6>, Q15Row<7>,
};

}  // namespace rerezez
