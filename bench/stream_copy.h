// A copy of a frame with streaming stores of the widest vectors the processor offers: the memory
// floor of the benchmarks, since it reads each byte once and writes each byte once without
// reading the destination first.
#pragma once

#include <cstddef>

namespace rerezez::bench {

void StreamingCopy(void* to, const void* from, size_t bytes);

}  // namespace rerezez::bench
