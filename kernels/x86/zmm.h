// Thirty-two samples in an AVX-512 register, for the files that build the AVX-512 rows with and
// without VNNI (each under its own target flags).
//
// 32-bit code has only eight vector registers, but each of them holds twice as many samples as
// with AVX2, so each line address it must fetch from the stack serves twice as many samples.
#pragma once

// GCC 12's own shift intrinsics start from a deliberately undefined vector and then warn about it:
// silenced for this header and what it includes, restored for the file that includes it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "kernels/x86/vector_rows.h"

namespace rerezez {
namespace {

// Thirty-two samples in an AVX-512 register. As with AVX2, interleaving and narrowing work within
// each 128-bit quarter, so a sum of interleaved halves narrows back to the samples' own order.
struct Zmm {
  using V = __m512i;
  static constexpr int32_t kSamples = 32;

  static V Load(const int16_t* p) { return _mm512_loadu_si512(p); }
  // Two 32-byte loads joined, neither of which straddles a cache line where the address is half a
  // line off; one more instruction than a whole load.
  static V LoadHalves(const int16_t* p) {
    const __m256i* half = reinterpret_cast<const __m256i*>(p);
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(half)),
                              _mm256_loadu_si256(half + 1), 1);
  }
  static void Store(int16_t* p, V v) { _mm512_storeu_si512(p, v); }
  static void Stream(int16_t* p, V v) { _mm512_stream_si512(reinterpret_cast<V*>(p), v); }
  static V Words(int16_t v) { return _mm512_set1_epi16(v); }
  static V Dwords(int32_t v) { return _mm512_set1_epi32(v); }

  static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
  static V AddSat16(V a, V b) { return _mm512_adds_epi16(a, b); }
  static V Quarter16(V a) { return _mm512_srai_epi16(a, 2); }
  static V Max16(V a, V b) { return _mm512_max_epi16(a, b); }
  static V Min16(V a, V b) { return _mm512_min_epi16(a, b); }
  static bool AnyEqual16(V a, V b, V c, V d) {
    return (_mm512_cmpeq_epi16_mask(a, b) | _mm512_cmpeq_epi16_mask(c, d)) != 0;
  }
  static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  static bool AnyNegative16(V a) { return _mm512_movepi16_mask(a) != 0; }
  static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
  static V InterleaveLow(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
  static V InterleaveHigh(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
#ifdef __AVX512VNNI__
  // One instruction where the others take two: the 512-bit additions and shifts share two
  // ports, and this takes a quarter of a 15-tap step's work off them.
  static V MultiplyAccumulate(V sum, V a, V b) {
    return _mm512_dpwssd_epi32(sum, a, b);
  }
#else
  static V MultiplyAccumulate(V sum, V a, V b) {
    return Add32(sum, _mm512_madd_epi16(a, b));
  }
#endif
#ifdef __x86_64__
  // A whole load kept in a register of its own, for the spread steps of 64-bit code: left to
  // itself, the compiler makes the load the memory operand of both interleavings of a pair, and
  // every line is read twice (docs/performance.md).
  static V LoadOnce(const int16_t* p) {
    V v = Load(p);
    __asm__("" : "+v"(v));
    return v;
  }
#endif
#if defined(__AVX512VNNI__) && !defined(__x86_64__)
  // The spread steps' multipliers broadcast from memory where a pair of lines needs them, each
  // once for both its interleaved halves: the eight registers of 32-bit code have no room to keep
  // them, and a multiplier the compiler keeps out of the loop goes to the stack, to come back as a
  // whole vector. (Volatile, so that the compiler neither hoists the broadcast out of the loop nor
  // merges it with another pair's; docs/performance.md.)
  template <int32_t kMultipliers>
  static constexpr int32_t kMemoryMultipliers = kMultipliers;
  template <int32_t kMultipliers>
  [[gnu::always_inline]] static V SpreadMultipliers() {
    V m;
    __asm__ volatile("vpbroadcastd %1, %0" : "=v"(m) : "m"(kMemoryMultipliers<kMultipliers>));
    return m;
  }
#endif

  static V Q15Saturated(V low, V high) {
    return _mm512_packs_epi32(_mm512_srai_epi32(low, 15), _mm512_srai_epi32(high, 15));
  }
  static V Q15Wrapped(V low, V high) {
    return _mm512_packs_epi32(_mm512_srai_epi32(_mm512_slli_epi32(low, 1), 16),
                              _mm512_srai_epi32(_mm512_slli_epi32(high, 1), 16));
  }
};

}  // namespace
}  // namespace rerezez

#pragma GCC diagnostic pop
