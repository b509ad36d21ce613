// The plans on arm64, reasoned and not measured (no arm64 machine was at hand): every picture is
// run as x86 processors run pictures that fit their caches. Streamed plans would store as the
// others do (neon.cpp), so none is chosen, and nothing depends on a cache size that would have to
// be asked for.
#include "kernels/plan.h"

#include "kernels/rows.h"

namespace rerezez {

bool PlanAsksCache(int64_t) {
  return false;
}

// Passes of eight lines share the source lines that neighbouring lines read; the 3-tap filter
// reads so few that single lines cost less (as measured on x86).
Plan ChoosePlan(int tapIndex, int64_t, uint64_t) {
  Plan plan;
  plan.lines = tapIndex == 0 ? 1 : kPassLines;
  return plan;
}

}  // namespace rerezez
