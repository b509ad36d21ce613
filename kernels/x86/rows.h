// The rows of each x86 instruction set (kernels/rows.h), each defined in its instruction set's
// own file, compiled with that file's flags, and run only after the processor was asked.
#pragma once

#include "kernels/rows.h"

namespace rerezez {

extern const RowSet kRowsSse2;
extern const RowSet kRowsAvx2;
extern const RowSet kRowsAvx512;
extern const RowSet kRowsAvx512Vnni;

}  // namespace rerezez
