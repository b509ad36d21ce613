// Test helpers: pictures placed against no-access pages, random content, and an independent
// sample-by-sample model of what every kernel must produce.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "kernels/kernels.h"

namespace rerezez::testing {

// `pixels` pixels whose last byte (or, with guardBefore, whose first byte) touches a page that
// may be neither read nor written, so a kernel that strays past the image faults.
class GuardedImage {
 public:
  explicit GuardedImage(size_t pixels, bool guardBefore = false) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = pixels * sizeof(PixelYC);
    dataPages_ = (bytes + page - 1) / page * page;
    size_ = dataPages_ + 2 * page;
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) std::abort();
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + page + dataPages_, page, PROT_NONE);
    uint8_t* start = guardBefore ? base_ + page : base_ + page + dataPages_ - bytes;
    pixels_ = reinterpret_cast<PixelYC*>(start);
    count_ = pixels;
  }
  GuardedImage(const GuardedImage&) = delete;
  GuardedImage& operator=(const GuardedImage&) = delete;
  ~GuardedImage() { munmap(base_, size_); }

  PixelYC* data() { return pixels_; }
  int16_t* samples() { return reinterpret_cast<int16_t*>(pixels_); }
  size_t sampleCount() const { return count_ * 3; }
  std::vector<int16_t> Copy() const {
    const int16_t* s = reinterpret_cast<const int16_t*>(pixels_);
    return std::vector<int16_t>(s, s + count_ * 3);
  }
  void Assign(const std::vector<int16_t>& v) {
    int16_t* s = samples();
    for (size_t i = 0; i < v.size() && i < sampleCount(); ++i) s[i] = v[i];
  }

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0, dataPages_ = 0, count_ = 0;
  PixelYC* pixels_ = nullptr;
};

// Random samples over [lo, hi].
inline std::vector<int16_t> RandomSamples(std::mt19937& rng, size_t count, int lo = -32768,
                                          int hi = 32767) {
  std::uniform_int_distribution<int> dist(lo, hi);
  std::vector<int16_t> v(count);
  for (int16_t& s : v) s = static_cast<int16_t>(dist(rng));
  return v;
}

struct Geometry {
  int32_t height, topLines, bottomLines, stride, width;
};

// What a kernel must leave in dst (given dst's previous content), written straight from the
// rules: band lines copied whole, other lines filtered over their first 3 * width samples with
// clamped neighbours, packed groups of four by the saturating per-sample formula.
std::vector<int16_t> ModelFrame(int tapIndex, bool packed, const std::vector<int16_t>& src,
                                std::vector<int16_t> dst, const Geometry& g);

}  // namespace rerezez::testing
