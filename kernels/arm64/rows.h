// The NEON rows and the check for narrow lines their wrapping Q15 rows have a use for.
#pragma once

#include "kernels/rows.h"

namespace rerezez {

extern const NarrowCheck kNeonNarrowCheck;
extern const FastRows kNeonScalarRows;
extern const FastRows kNeonPackedRows;

}  // namespace rerezez
