#include "kernels/contract.h"

#include <cstddef>
#include <cstring>

namespace rerezez {
namespace {

constexpr int64_t kLargestPicture = INT32_MAX;  // bytes; offsets stay within 32-bit arithmetic

bool Apart(uintptr_t a, uintptr_t b, uint64_t bytes) {
  const uint64_t aEnd = uint64_t{a} + bytes, bEnd = uint64_t{b} + bytes;
  if (aEnd - 1 > UINTPTR_MAX || bEnd - 1 > UINTPTR_MAX) return false;  // wraps the address space
  return aEnd <= b || bEnd <= a;
}

}  // namespace

bool TouchesMemory(int32_t height, int32_t topLines, int32_t bottomLines, int32_t width) {
  return height > 0 && (topLines > 0 || bottomLines > 0 || width > 0);
}

bool CallIsSound(const PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                 int32_t bottomLines, int32_t stride, int32_t width) {
  if (!TouchesMemory(height, topLines, bottomLines, width)) return true;
  if (dst == nullptr || src == nullptr || stride < 0 || width > stride) return false;
  const int64_t bytes = int64_t{6} * stride * height;
  if (bytes > kLargestPicture) return false;
  return bytes == 0 || Apart(reinterpret_cast<uintptr_t>(dst), reinterpret_cast<uintptr_t>(src),
                             static_cast<uint64_t>(bytes));
}

void WalkFrame(int reach, FastRow fast, PlainRow plain, NarrowCheck narrow, const Plan& plan,
               PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
               int32_t bottomLines, int32_t stride, int32_t width) {
  // 64-bit band limits: a band value near INT32_MIN must not wrap.
  const int64_t firstBottom = int64_t{height} - bottomLines;
  const ptrdiff_t lineSamples = ptrdiff_t{3} * stride;
  const int32_t n = width > 0 ? 3 * width : 0;
  int16_t* const dstSamples = reinterpret_cast<int16_t*>(dst);
  const int16_t* const srcSamples = reinterpret_cast<const int16_t*>(src);
  Pass pass;
  pass.stream = plan.stores == Stores::kStreamed;
  pass.fetchOut = plan.stores == Stores::kFetchedAhead;
  pass.fetchIn = plan.fetchSource;
  pass.spread = plan.spread;
  // Any other number of lines than the plan may ask for is taken one at a time.
  const int32_t lines = fast && (plan.lines == 4 || plan.lines == kPassLines) ? plan.lines : 1;
  NarrowPasses narrowPasses(narrow, srcSamples, lineSamples, height, reach, n);

  for (int32_t y = 0; y < height;) {
    int16_t* out = dstSamples + y * lineSamples;
    if (y < topLines || y >= firstBottom) {
      std::memcpy(out, srcSamples + y * lineSamples, static_cast<size_t>(lineSamples) * 2);
      ++y;
      continue;
    }
    if (n == 0) {
      ++y;
      continue;
    }
    // Passes of the plan's lines while the filtered lines last; the plain rows take one line at
    // a time.
    const int64_t filteredEnd = firstBottom < height ? firstBottom : height;
    pass.count = int64_t{y} + lines <= filteredEnd ? lines : 1;
    for (int32_t l = 0; l < pass.count; ++l) pass.out[l] = out + l * lineSamples;
    for (int32_t j = 0; j < 2 * reach + pass.count; ++j) {
      const int32_t at = y + j - reach;
      pass.lines[j] = srcSamples + (at < 0 ? 0 : at >= height ? height - 1 : at) * lineSamples;
    }
    const int32_t done = fast ? narrowPasses.Compute(fast, pass, y) : 0;
    for (int32_t l = 0; l < pass.count; ++l) plain(pass.out[l], pass.lines + l, done, n);
    y += pass.count;
  }
}

}  // namespace rerezez
