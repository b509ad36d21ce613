// The rows of each x86 instruction set (kernels/rows.h), each defined in its instruction set's
// own file, compiled with that file's flags, and run only after the processor was asked.
#pragma once

#include "kernels/rows.h"

namespace rerezez {

extern const RowSet kRowsSse2;
extern const RowSet kRowsAvx2;
extern const RowSet kRowsAvx512;
// 64-bit code only: there the rows spread narrow passes, which 32-bit code has too few registers
// for, and the folded steps gain nothing from the one instruction of VNNI, so in 32-bit code the
// VNNI path runs kRowsAvx512.
#ifdef __x86_64__
extern const RowSet kRowsAvx512Vnni;
#endif

}  // namespace rerezez
