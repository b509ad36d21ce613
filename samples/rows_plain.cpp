#include "kernels/x86/dispatch.h"
#include "samples/row_loops.h"

namespace rerezez {

const RowConverters kPlainRows = {In8, In16, Out8, Out16, InRgb8, OutRgb8};

const RowConverters& ChosenRows() {
  // Asked once: the answer cannot change while the program runs.
  static const bool avx2 = PathAvailable(Path::Avx2);  // as REREZEZ_CPU allows
  return avx2 ? kAvx2Rows : kPlainRows;
}

}  // namespace rerezez
