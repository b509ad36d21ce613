/*
 * Lists the plans that differ in effect and names their store modes.
 */
#include "kernels/plan.h"

#include <initializer_list>

namespace rerezez {

int EveryPlan(int tapIndex, bool rowsSpread, Plan* plans) {
  int count = 0;
  for (const Stores stores : {Stores::kCached, Stores::kFetchedAhead, Stores::kStreamed})
    for (const bool fetchSource : {false, true})
      for (const int32_t lines : kPlanLines)
        for (const bool spread : {false, true})
          if ((stores != Stores::kStreamed || lines > 1) &&
              (!spread || (lines > 1 && rowsSpread && tapIndex > 0)))
            plans[count++] = {stores, lines, spread, fetchSource};
  return count;
}

const char* StoresName(Stores stores) {
  switch (stores) {
    case Stores::kFetchedAhead:
      return "ahead";
    case Stores::kStreamed:
      return "streamed";
    case Stores::kCached:
      break;
  }
  return "cached";
}

}  // namespace rerezez
