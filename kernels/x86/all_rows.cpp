// The DLL reads no environment (it imports nothing) and chooses for itself: every row is allowed.
#include "kernels/x86/dispatch.h"

namespace rerezez {

Path RowsCap() {
  return Path::Avx512Vnni;
}

}  // namespace rerezez
