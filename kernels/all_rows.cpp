// The DLL reads no environment (it imports nothing) and chooses for itself: every row is allowed.
#include "kernels/paths.h"

namespace rerezez {

Path RowsCap() {
  return kPaths.back();
}

}  // namespace rerezez
