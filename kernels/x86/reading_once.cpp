// The library's reading (the tool, the frei0r effect, the bench and the tests): the processor is
// asked once per process, cache size included, on the first call of any thread.
#include "kernels/x86/dispatch.h"

namespace rerezez {

CpuReading KernelReading(bool) {
  static const CpuReading reading = ReadCpu(true);
  return reading;
}

}  // namespace rerezez
