// Compiled with -mavx2; reached only through ChosenRows() on a processor that has AVX2.
#include "tools/row_loops.h"

namespace rerezez::tool {

const RowConverters kAvx2Rows = {In8, In16, Out8, Out16};

}  // namespace rerezez::tool
