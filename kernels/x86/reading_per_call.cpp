// The DLL's reading: it keeps no state, so every call asks the processor, and asks for the cache
// size only where the call's plan depends on it.
#include "kernels/x86/dispatch.h"

namespace rerezez {

CpuReading KernelReading(bool askCache) {
  return ReadCpu(askCache);
}

}  // namespace rerezez
