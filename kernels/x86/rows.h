// The fast rows of each x86 instruction set, and the checks for narrow lines they have a use for.
// Each table is defined in its instruction set's own file, compiled with that file's flags, and
// run only after the processor was asked.
#pragma once

#include "kernels/rows.h"

namespace rerezez {

extern const NarrowCheck kSse2NarrowCheck;
extern const FastRows kSse2ScalarRows;
extern const FastRows kSse2PackedRows;
extern const NarrowCheck kAvx2NarrowCheck;
extern const FastRows kAvx2ScalarRows;
extern const FastRows kAvx2PackedRows;
extern const NarrowCheck kAvx512NarrowCheck;
extern const FastRows kAvx512ScalarRows;
extern const FastRows kAvx512PackedRows;
extern const NarrowCheck kAvx512VnniPackedNarrowCheck;  // nullptr where it has no use
extern const FastRows kAvx512VnniScalarRows;
extern const FastRows kAvx512VnniPackedRows;

}  // namespace rerezez
