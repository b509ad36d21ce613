#include "kernels/stream_copy.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels/x86/dispatch.h"

namespace rerezez {
namespace {

// Whole vectors of `width` bytes, from the first address of `out` on such a boundary; the few bytes
// before and after are copied plainly. Each width's loop is compiled for its instruction set.
size_t Head(const char* out, size_t bytes, size_t width) {
  const size_t head = (width - reinterpret_cast<uintptr_t>(out) % width) % width;
  return head < bytes ? head : bytes;
}

#pragma GCC push_options
#pragma GCC target("avx512f")
size_t Stream64(char* out, const char* in, size_t i, size_t bytes) {
  for (; i + 64 <= bytes; i += 64)
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + i), _mm512_loadu_si512(in + i));
  _mm_sfence();
  return i;
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
size_t Stream32(char* out, const char* in, size_t i, size_t bytes) {
  for (; i + 32 <= bytes; i += 32)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
  _mm_sfence();
  return i;
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("sse2")
size_t Stream16(char* out, const char* in, size_t i, size_t bytes) {
  for (; i + 16 <= bytes; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
  _mm_sfence();
  return i;
}
#pragma GCC pop_options

}  // namespace

void StreamingCopy(void* to, const void* from, size_t bytes) {
  auto* out = static_cast<char*>(to);
  const auto* in = static_cast<const char*>(from);
  // The widest vectors of the widest path the kernels may take, asked once: a question to the
  // processor can cost more than a small copy.
  static const size_t width = static_cast<size_t>(VectorBytes(BestPath()));
  const size_t head = width ? Head(out, bytes, width) : bytes;
  std::memcpy(out, in, head);
  size_t done = head;
  if (width == 64)
    done = Stream64(out, in, head, bytes);
  else if (width == 32)
    done = Stream32(out, in, head, bytes);
  else if (width == 16)
    done = Stream16(out, in, head, bytes);
  std::memcpy(out + done, in + done, bytes - done);
}

}  // namespace rerezez
