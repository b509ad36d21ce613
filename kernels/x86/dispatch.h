// The x86 paths (kernels/paths.h): the instruction sets that compute a kernel's runs, and the
// reading of the processor's features that offers them.
#pragma once

#include "kernels/paths.h"
#include "kernels/processor.h"
#include "kernels/rows.h"
#include "kernels/x86/cpu.h"

namespace rerezez {

// Each wider than the one before; kAvx512VnniPath: the AVX-512 rows with the multiply-accumulate
// instruction of VNNI.
constexpr Path kSse2Path{1}, kAvx2Path{2}, kAvx512Path{3}, kAvx512VnniPath{4};

// The widest path a processor with these features offers.
Path WidestPath(const CpuFeatures& cpu);

// The rows a kernel call gets from a reading of the processor's answers (what ChooseRows runs
// on the answers it asks for).
CallRows RowsFor(const CpuReading& cpu, int tapIndex, bool packed);

// The path's fast row for a kernel; nullptr for the plain path.
FastRow FastRowFor(Path path, int tapIndex, bool packed);
// The path's check for narrow lines where its fast row has a use for it (the wrapping Q15
// kernels; the packed ones where the row spreads narrow passes), else nullptr.
NarrowCheck NarrowCheckFor(Path path, int tapIndex, bool packed);

}  // namespace rerezez
