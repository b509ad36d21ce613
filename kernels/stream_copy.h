// A copy of a frame with streaming stores of the widest vectors the processor offers: the memory
// floor of the benchmarks (each processor family's folder has it), since it reads each byte once
// and writes each byte once without reading the destination first.
#pragma once

#include <cstddef>

namespace rerezez {

void StreamingCopy(void* to, const void* from, size_t bytes);

}  // namespace rerezez
