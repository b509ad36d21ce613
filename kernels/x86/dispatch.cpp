#include "kernels/x86/dispatch.h"

#include <array>
#include <iterator>

#include "kernels/processor.h"
#include "kernels/x86/rows.h"

namespace rerezez {
namespace {

// The x86 instruction sets, narrowest first, each wider than the one before: the one list that
// the dispatch, the names, the report, the bench and the stream copy read.
struct InstructionSet {
  Path path;
  const char* name;
  bool CpuFeatures::*offered;  // what the processor must report; nullptr: always offered
  int vectorBytes;
  const RowSet* rows;  // nullptr: the plain rows alone
};

constexpr InstructionSet kInstructionSets[] = {
    {Path::Plain, "plain", nullptr, 0, nullptr},
    {kSse2Path, "sse2", &CpuFeatures::sse2, 16, &kRowsSse2},
    {kAvx2Path, "avx2", &CpuFeatures::avx2, 32, &kRowsAvx2},
    {kAvx512Path, "avx512", &CpuFeatures::avx512, 64, &kRowsAvx512},
    {kAvx512VnniPath, "avx512vnni", &CpuFeatures::avx512vnni, 64, &kRowsAvx512Vnni},
};

// A path is its place in the list.
constexpr bool NumberedInOrder() {
  for (size_t i = 0; i < std::size(kInstructionSets); ++i)
    if (kInstructionSets[i].path != Path(int(i))) return false;
  return true;
}
static_assert(NumberedInOrder(), "each path is its place in the list");

constexpr std::array<Path, std::size(kInstructionSets)> kX86Paths = [] {
  std::array<Path, std::size(kInstructionSets)> paths{};
  for (size_t i = 0; i < paths.size(); ++i) paths[i] = kInstructionSets[i].path;
  return paths;
}();

const InstructionSet& SetOf(Path path) {
  return kInstructionSets[int(path)];
}

bool Offers(const CpuFeatures& cpu, const InstructionSet& set) {
  return set.offered == nullptr || cpu.*set.offered;
}

}  // namespace

constinit const std::span<const Path> kPaths = kX86Paths;
constinit const Path kWideSamplesPath = kAvx2Path;

const char* PathName(Path path) {
  return SetOf(path).name;
}

int VectorBytes(Path path) {
  return SetOf(path).vectorBytes;
}

Path WidestPath(const CpuFeatures& cpu) {
  Path widest = Path::Plain;
  for (const InstructionSet& set : kInstructionSets)
    if (Offers(cpu, set)) widest = set.path;
  return widest;
}

Path WidestPath() {
  return WidestPath(KernelReading(false).features);
}

bool PathSpreads(Path path, int tapIndex) {
  const RowSet* rows = SetOf(path).rows;
  return rows && rows->packedNarrow[tapIndex];
}

uint64_t LastLevelCacheBytes() {
  return KernelReading(true).lastLevelCacheBytes;
}

CallRows RowsFor(const CpuReading& cpu, Path path, int tapIndex, bool packed) {
  CallRows rows;
  const InstructionSet& set = SetOf(path);
  // Every path the processor offers comes with all narrower ones, so the widest allowed is the
  // narrower of the two (ChosenPath).
  if (set.rows && path <= RowsCap() && Offers(cpu.features, set)) {
    rows.fast = (packed ? set.rows->packed : set.rows->scalar)[tapIndex];
    rows.narrow = (packed ? set.rows->packedNarrow : set.rows->scalarNarrow)[tapIndex];
  }
  rows.lastLevelCacheBytes = cpu.lastLevelCacheBytes;
  rows.packedRegisters = cpu.features.mmx;
  return rows;
}

CallRows ChooseRows(int tapIndex, bool packed, bool askCache) {
  const CpuReading cpu = KernelReading(askCache);
  return RowsFor(cpu, ChosenPath(WidestPath(cpu.features)), tapIndex, packed);
}

CallRows RowsOnPath(Path path, int tapIndex, bool packed, bool askCache) {
  return RowsFor(KernelReading(askCache), path, tapIndex, packed);
}

// MMX shares the x87 registers: every packed kernel leaves them empty for the caller's
// floating-point code. A processor without MMX has nothing to release (and no EMMS).
void EndPackedKernel(const CallRows& rows) {
  if (rows.packedRegisters) __asm__ volatile("emms" ::: "memory");
}

// Only the fast rows stream, and every processor that has them has SFENCE. One fence per call:
// a fence after each pass waits for its lines to reach memory before the next pass can start
// (docs/performance.md).
void EndStreamedStores(const CallRows& rows) {
  if (rows.fast) __asm__ volatile("sfence" ::: "memory");
}

}  // namespace rerezez
