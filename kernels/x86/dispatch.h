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

// The rows a kernel call on `path` gets from a reading of the processor's answers: the plain rows
// alone where the processor lacks the path or RowsCap does not allow it. Every way to a kernel's
// rows ends here (ChooseRows, RowsOnPath).
CallRows RowsFor(const CpuReading& cpu, Path path, int tapIndex, bool packed);

// The bytes of the path's widest vector (0 for the plain path): the stream copy's width.
int VectorBytes(Path path);

// The reading the kernels run with: in the DLL, which keeps no state, the processor is asked on
// every call (with `askCache`, for the cache size too); elsewhere once per process, cache size
// included (the family's reading_per_call.cpp and reading_once.cpp).
CpuReading KernelReading(bool askCache);

}  // namespace rerezez
