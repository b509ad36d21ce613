#include "kernels/x86/dispatch.h"

#include <algorithm>
#include <initializer_list>

#include "kernels/processor.h"
#include "kernels/x86/rows.h"

namespace rerezez {
namespace {

constexpr Path kX86Paths[] = {Path::Plain, kSse2Path, kAvx2Path, kAvx512Path, kAvx512VnniPath};

bool Offers(const CpuFeatures& cpu, Path path) {
  if (path == kSse2Path) return cpu.sse2;
  if (path == kAvx2Path) return cpu.avx2;
  if (path == kAvx512Path) return cpu.avx512;
  if (path == kAvx512VnniPath) return cpu.avx512vnni;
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
  if (path == kSse2Path) return {&kSse2ScalarRows, &kSse2PackedRows, kSse2NarrowCheck};
  if (path == kAvx2Path) return {&kAvx2ScalarRows, &kAvx2PackedRows, kAvx2NarrowCheck};
  if (path == kAvx512Path) return {&kAvx512ScalarRows, &kAvx512PackedRows, kAvx512NarrowCheck};
  if (path == kAvx512VnniPath) {
    // Where the VNNI rows would not spread they are not built: the AVX-512 rows run.
    if (kAvx512VnniScalarRows[0] == nullptr) return RowsOf(kAvx512Path);
    return {&kAvx512VnniScalarRows, &kAvx512VnniPackedRows, kAvx512NarrowCheck,
            kAvx512VnniPackedNarrowCheck};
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

constinit const std::span<const Path> kPaths = kX86Paths;
constinit const Path kWideSamplesPath = kAvx2Path;

const char* PathName(Path path) {
  if (path == kSse2Path) return "sse2";
  if (path == kAvx2Path) return "avx2";
  if (path == kAvx512Path) return "avx512";
  if (path == kAvx512VnniPath) return "avx512vnni";
  return "plain";
}

Path WidestPath(const CpuFeatures& cpu) {
  for (const Path path : {kAvx512VnniPath, kAvx512Path, kAvx2Path, kSse2Path})
    if (Offers(cpu, path)) return path;
  return Path::Plain;
}

Path WidestPath() {
  return WidestPath(ReadCpu(false).features);
}

bool PathSpreads(Path path) {
  return NarrowCheckFor(path, 1, true) != nullptr;
}

uint64_t LastLevelCacheBytes() {
  return ReadCpu(true).lastLevelCacheBytes;
}

CallRows RowsFor(const CpuReading& cpu, int tapIndex, bool packed) {
  return RowsOn(cpu, ChosenPath(WidestPath(cpu.features)), tapIndex, packed);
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

CallRows RowsOnPath(Path path, int tapIndex, bool packed, bool askCache) {
  return RowsOn(ReadCpu(askCache), path, tapIndex, packed);
}

}  // namespace rerezez
