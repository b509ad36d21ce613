/*
 * Turns a processor reading, handed in or taken afresh, into the facts people are shown.
 */
#include "kernels/x86/report.h"

#include <string>

#include "kernels/x86/dispatch.h"

namespace rerezez {

ProcessorReport ReportOf(const CpuReading& cpu) {
  ProcessorReport report;
  report.widest = WidestPath(cpu.features);
  report.limit = cpu.limit;
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  // The division rounds down to whole MiB: 33554432 bytes print as 32, 1.5 MiB as 1.
  if (cpu.lastLevelCacheBytes != kCacheNotKnown)
    report.cache = std::to_string(cpu.lastLevelCacheBytes / kMiB) + " MiB";
  else  // the size the plans take then (kernels/x86/plan.cpp)
    report.cache = "not reported by the processor; the plans assume 32 MiB";
  return report;
}

ProcessorReport ReportProcessor() {
  // True asks for the cache size too, which the report needs.
  return ReportOf(ReadCpu(true));
}

}  // namespace rerezez
