/*
 * Fills the report without querying any cache, and leaves `limit` empty.
 */
#include "kernels/environment.h"

namespace rerezez {

ProcessorReport ReportProcessor() {
  ProcessorReport report;
  report.widest = WidestPath();
  report.cache = "not needed (the plans on arm64 do not depend on it)";
  return report;
}

}  // namespace rerezez
