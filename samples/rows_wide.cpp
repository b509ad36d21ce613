// Compiled with the options the processor family gives for the wide rows; reached only through
// ChosenRows() on a processor that offers the path they need (kWideSamplesPath).
#include "samples/row_loops.h"

namespace rerezez {

const RowConverters kWideRows = {In8, In16, Out8, Out16, InRgb8, OutRgb8};

}  // namespace rerezez
