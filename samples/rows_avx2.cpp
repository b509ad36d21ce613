// Compiled with -mavx2; reached only through ChosenRows() on a processor that has AVX2.
#include "samples/row_loops.h"

namespace rerezez {

const RowConverters kAvx2Rows = {In8, In16, Out8, Out16, InRgb8, OutRgb8};

}  // namespace rerezez
