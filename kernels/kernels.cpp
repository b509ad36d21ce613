#include "kernels/kernels.h"

#include <initializer_list>

#include "kernels/contract.h"
#include "kernels/dispatch.h"
#include "kernels/x86/cpu.h"

namespace rerezez {
namespace {

bool Offers(const CpuFeatures& cpu, Path path) {
  switch (path) {
    case Path::Sse2:
      return cpu.sse2;
    case Path::Avx2:
      return cpu.avx2;
    case Path::Avx512:
      return cpu.avx512;
    case Path::Avx512Vnni:
      return cpu.avx512vnni;
    case Path::Plain:
      break;
  }
  return true;
}

// Leaves the x87 registers empty for the caller's floating-point code, as every packed kernel
// must; a processor without MMX has nothing to release (and no EMMS).
void EndPackedState(const CpuFeatures& cpu) {
  if (cpu.mmx) __asm__ volatile("emms" ::: "memory");
}

// An instruction set's rows and the checks for narrow lines they have a use for; none for the
// plain path.
struct PathRows {
  const FastRows* scalar = nullptr;
  const FastRows* packed = nullptr;
  NarrowCheck scalarNarrow = nullptr;
  NarrowCheck packedNarrow = nullptr;
};

PathRows RowsOf(Path path) {
  switch (path) {
    case Path::Sse2:
      return {&kSse2ScalarRows, &kSse2PackedRows, kSse2NarrowCheck};
    case Path::Avx2:
      return {&kAvx2ScalarRows, &kAvx2PackedRows, kAvx2NarrowCheck};
    case Path::Avx512:
      return {&kAvx512ScalarRows, &kAvx512PackedRows, kAvx512NarrowCheck};
    case Path::Avx512Vnni:
      // Where the VNNI rows would not spread they are not built: the AVX-512 rows run.
      if (kAvx512VnniScalarRows[0] == nullptr) return RowsOf(Path::Avx512);
      return {&kAvx512VnniScalarRows, &kAvx512VnniPackedRows, kAvx512NarrowCheck,
              kAvx512VnniPackedNarrowCheck};
    case Path::Plain:
      break;
  }
  return {};
}

}  // namespace

FastRow FastRowFor(Path path, int tapIndex, bool packed) {
  const PathRows rows = RowsOf(path);
  const FastRows* table = packed ? rows.packed : rows.scalar;
  return table ? (*table)[tapIndex] : nullptr;
}

NarrowCheck NarrowCheckFor(Path path, int tapIndex, bool packed) {
  if (tapIndex == 0) return nullptr;  // the 3-tap rows have no use for one
  const PathRows rows = RowsOf(path);
  return packed ? rows.packedNarrow : rows.scalarNarrow;
}

const char* PathName(Path path) {
  switch (path) {
    case Path::Sse2:
      return "sse2";
    case Path::Avx2:
      return "avx2";
    case Path::Avx512:
      return "avx512";
    case Path::Avx512Vnni:
      return "avx512vnni";
    case Path::Plain:
      break;
  }
  return "plain";
}

bool PathAvailable(Path path) {
  return Offers(ProbeCpu(), path);
}

namespace {

Path Widest(const CpuFeatures& cpu) {
  for (const Path path : {Path::Avx512Vnni, Path::Avx512, Path::Avx2, Path::Sse2})
    if (Offers(cpu, path)) return path;
  return Path::Plain;
}

int32_t Run(const CpuFeatures& cpu, Path path, const Plan* forced, int tapIndex, bool packed,
            PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines, int32_t bottomLines,
            int32_t stride, int32_t width) {
  int32_t result = kRefused;
  if (CallIsSound(dst, src, height, topLines, bottomLines, stride, width)) {
    const bool offered = Offers(cpu, path);
    const FastRow fast = offered ? FastRowFor(path, tapIndex, packed) : nullptr;
    const NarrowCheck narrow = offered ? NarrowCheckFor(path, tapIndex, packed) : nullptr;
    const PlainRow plain = (packed ? kPlainPackedRows : kPlainScalarRows)[tapIndex];
    const Plan plan = forced ? *forced : ChosenPlan(tapIndex, height, stride);
    WalkFrame(Reach(tapIndex), fast, plain, narrow, plan, dst, src, height, topLines, bottomLines,
              stride, width);
    result = 0;
  }
  if (packed) EndPackedState(cpu);
  return result;
}

// The exported kernels ask the processor once per call and take the widest path it offers.
int32_t SmoothOnWidestPath(int tapIndex, bool packed, PixelYC* dst, const PixelYC* src,
                           int32_t height, int32_t topLines, int32_t bottomLines, int32_t stride,
                           int32_t width) {
  const CpuFeatures cpu = ProbeCpu();
  return Run(cpu, Widest(cpu), nullptr, tapIndex, packed, dst, src, height, topLines, bottomLines,
             stride, width);
}

}  // namespace

Path BestPath() {
  return Widest(ProbeCpu());
}

int32_t SmoothOnPath(Path path, int tapIndex, bool packed, PixelYC* dst, const PixelYC* src,
                     int32_t height, int32_t topLines, int32_t bottomLines, int32_t stride,
                     int32_t width) {
  return Run(ProbeCpu(), path, nullptr, tapIndex, packed, dst, src, height, topLines, bottomLines,
             stride, width);
}

int32_t SmoothWithPlan(Path path, const Plan& plan, int tapIndex, bool packed, PixelYC* dst,
                       const PixelYC* src, int32_t height, int32_t topLines, int32_t bottomLines,
                       int32_t stride, int32_t width) {
  return Run(ProbeCpu(), path, &plan, tapIndex, packed, dst, src, height, topLines, bottomLines,
             stride, width);
}

// The cache is asked about only where the plan depends on it.
Plan ChosenPlan(int tapIndex, int32_t height, int32_t stride) {
  const int64_t bytes = int64_t{6} * stride * height;
  return ChoosePlan(tapIndex, bytes, PlanAsksCache(bytes) ? LastLevelCacheBytes() : kCacheNotKnown);
}

}  // namespace rerezez

#define REREZEZ_KERNEL(name, tapIndex, packed)                                                    \
  extern "C" int32_t name(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,     \
                          int32_t bottomLines, int32_t stride, int32_t width) {                   \
    return rerezez::SmoothOnWidestPath(tapIndex, packed, dst, src, height, topLines, bottomLines, \
                                       stride, width);                                            \
  }

REREZEZ_KERNEL(Smooth3, 0, false)
REREZEZ_KERNEL(Smooth5, 1, false)
REREZEZ_KERNEL(Smooth7, 2, false)
REREZEZ_KERNEL(Smooth9, 3, false)
REREZEZ_KERNEL(Smooth11, 4, false)
REREZEZ_KERNEL(Smooth13, 5, false)
REREZEZ_KERNEL(Smooth15, 6, false)
REREZEZ_KERNEL(Smooth3Mmx, 0, true)
REREZEZ_KERNEL(Smooth5Mmx, 1, true)
REREZEZ_KERNEL(Smooth7Mmx, 2, true)
REREZEZ_KERNEL(Smooth9Mmx, 3, true)
REREZEZ_KERNEL(Smooth11Mmx, 4, true)
REREZEZ_KERNEL(Smooth13Mmx, 5, true)
REREZEZ_KERNEL(Smooth15Mmx, 6, true)
