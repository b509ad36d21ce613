// The NEON rows (kernels/rows.h).
#pragma once

#include "kernels/rows.h"

namespace rerezez {

extern const RowSet kRowsNeon;

}  // namespace rerezez
