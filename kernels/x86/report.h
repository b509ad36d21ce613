// What the x86 processor's answers tell people (kernels/environment.h).
#pragma once

#include "kernels/environment.h"
#include "kernels/x86/cpu.h"

namespace rerezez {

// The report of a reading: its widest path, what it lacks for a wider one, its cache.
ProcessorReport ReportOf(const CpuReading& cpu);

}  // namespace rerezez
