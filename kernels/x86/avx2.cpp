// AVX2 rows: sixteen samples per step; shorter runs take eight or four at a time.
#include <immintrin.h>

#include "kernels/rows.h"
#include "kernels/x86/vector_rows.h"

namespace rerezez {
namespace {

// Sixteen samples in an AVX2 register. Interleaving and narrowing work within each 128-bit
// half, so a sum of interleaved halves narrows back to the samples' own order.
struct Ymm {
  using V = __m256i;
  static constexpr int32_t kSamples = 16;

  static V Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  static void Store(int16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static V Words(int16_t v) { return _mm256_set1_epi16(v); }
  static V Dwords(int32_t v) { return _mm256_set1_epi32(v); }

  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V AddSat16(V a, V b) { return _mm256_adds_epi16(a, b); }
  static V Quarter16(V a) { return _mm256_srai_epi16(a, 2); }
  static V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
  static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
  static bool AnyEqual16(V a, V b, V c, V d) {
    const V equal = _mm256_or_si256(_mm256_cmpeq_epi16(a, b), _mm256_cmpeq_epi16(c, d));
    return !_mm256_testz_si256(equal, equal);
  }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V InterleaveLow(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V InterleaveHigh(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V MultiplyAdd(V a, V b) { return _mm256_madd_epi16(a, b); }

  static V Q15Saturated(V low, V high) {
    return _mm256_packs_epi32(_mm256_srai_epi32(low, 15), _mm256_srai_epi32(high, 15));
  }
  static V Q15Wrapped(V low, V high) {
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(low, 1), 16),
                              _mm256_srai_epi32(_mm256_slli_epi32(high, 1), 16));
  }
};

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
