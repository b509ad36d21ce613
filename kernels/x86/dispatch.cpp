#include "kernels/x86/dispatch.h"

#include <algorithm>
#include <initializer_list>

#include "kernels/processor.h"
#include "kernels/x86/rows.h"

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

// Whether the processor offers the path and the cap allows it. Every path the processor offers
// comes with all narrower ones, so the widest allowed is the narrower of the two (ChosenPath).
bool Allowed(const CpuFeatures& cpu, Path path) {
  return path <= RowsCap() && Offers(cpu, path);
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

// The rows of `path` where the processor offers it, else the plain rows alone.
CallRows RowsOn(const CpuReading& cpu, Path path, int tapIndex, bool packed) {
  CallRows rows;
  if (Allowed(cpu.features, path)) {
    rows.fast = FastRowFor(path, tapIndex, packed);
    rows.narrow = NarrowCheckFor(path, tapIndex, packed);
  }
  rows.lastLevelCacheBytes = cpu.lastLevelCacheBytes;
  rows.packedRegisters = cpu.features.mmx;
  return rows;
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

Path WidestPath(const CpuFeatures& cpu) {
  for (const Path path : {Path::Avx512Vnni, Path::Avx512, Path::Avx2, Path::Sse2})
    if (Offers(cpu, path)) return path;
  return Path::Plain;
}

bool PathAvailable(Path path) {
  return Allowed(ProbeCpu(), path);
}

Path ChosenPath(const CpuFeatures& cpu) {
  return std::min(WidestPath(cpu), RowsCap());
}

Path BestPath() {
  return ChosenPath(ProbeCpu());
}

CallRows RowsFor(const CpuReading& cpu, int tapIndex, bool packed) {
  return RowsOn(cpu, ChosenPath(cpu.features), tapIndex, packed);
}

CallRows ChooseRows(int tapIndex, bool packed, bool askCache) {
  return RowsFor(ReadCpu(askCache), tapIndex, packed);
}

// MMX shares the x87 registers: every packed kernel leaves them empty for the caller's
// floating-point code. A processor without MMX has nothing to release (and no EMMS).
void EndPackedKernel(const CallRows& rows) {
  if (rows.packedRegisters) __asm__ volatile("emms" ::: "memory");
}

// Only the fast rows stream, and every processor that has them has SFENCE. One fence per call:
// a fence after each pass waits for its lines to reach memory before the next pass can start
// (on the AMD family 26 machine, 3 taps at 1920x1080 in passes of eight lines: 0.37 ms a frame
// with a fence per pass, 0.31-0.33 with one per call).
void EndStreamedStores(const CallRows& rows) {
  if (rows.fast) __asm__ volatile("sfence" ::: "memory");
}

// The cache is asked about only where the plan depends on it.
Plan ChosenPlan(int tapIndex, int32_t height, int32_t stride) {
  const int64_t bytes = PictureBytes(stride, height);
  return ChoosePlan(tapIndex, bytes, PlanAsksCache(bytes) ? LastLevelCacheBytes() : kCacheNotKnown);
}

int32_t SmoothWithPlan(Path path, const Plan& plan, int tapIndex, bool packed, PixelYC* dst,
                       const PixelYC* src, int32_t height, int32_t topLines, int32_t bottomLines,
                       int32_t stride, int32_t width) {
  return RunKernel(RowsOn(ReadCpu(false), path, tapIndex, packed), plan, tapIndex, packed, dst, src,
                   height, topLines, bottomLines, stride, width);
}

// The processor is asked once, as by the exported kernels: the rows' questions and, where the
// plan depends on it, the cache size.
int32_t SmoothOnPath(Path path, int tapIndex, bool packed, PixelYC* dst, const PixelYC* src,
                     int32_t height, int32_t topLines, int32_t bottomLines, int32_t stride,
                     int32_t width) {
  const int64_t bytes = PictureBytes(stride, height);
  const CpuReading cpu = ReadCpu(PlanAsksCache(bytes));
  return RunKernel(RowsOn(cpu, path, tapIndex, packed),
                   ChoosePlan(tapIndex, bytes, cpu.lastLevelCacheBytes), tapIndex, packed, dst, src,
                   height, topLines, bottomLines, stride, width);
}

}  // namespace rerezez
