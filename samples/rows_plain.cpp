#include "kernels/paths.h"
#include "samples/row_loops.h"

namespace rerezez {

const RowConverters kPlainRows = {In8, In16, Out8, Out16, InRgb8, OutRgb8};

const RowConverters& ChosenRows() {
  // Asked once: the answer cannot change while the program runs.
  static const bool wide = PathAvailable(kWideSamplesPath);  // as REREZEZ_CPU allows
  return wide ? kWideRows : kPlainRows;
}

}  // namespace rerezez
