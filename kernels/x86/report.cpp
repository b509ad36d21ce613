/*
 * Turns a reading of the processor into a report of what it offers; the widest path comes from the
 * features alone, so a cap on the rows does not show here.
 */
#include "kernels/x86/report.h"

#include <string>

#include "kernels/x86/dispatch.h"

namespace rerezez {

ProcessorReport ReportOf(const CpuReading& cpu) {
  ProcessorReport report;
  report.widest = WidestPath(cpu.features);
  report.limit = cpu.limit;
  // Whole MiB only, so a cache below 1 MiB reads as 0.
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (cpu.lastLevelCacheBytes != kCacheNotKnown)
    report.cache =
        std::to_string(cpu.lastLevelCacheBytes / kMiB) + " MiB (from " + cpu.cacheSource + ")";
  else
    report.cache = "not known (neither leaf 4 nor 8000001Dh gives it)";
  return report;
}

ProcessorReport ReportProcessor() {
  return ReportOf(ReadCpu(true));
}

}  // namespace rerezez
