// How a filtered run is computed: the plain references and the per-instruction-set fast rows.
//
// A run is the first n samples of one line. `lines` holds the 2K + 1 source lines the filter
// reads, already clamped to the picture: lines[K] is the line itself, lines[K - d] the line at
// distance d above and lines[K + d] the one below.
#pragma once

#include <cstdint>

#include "kernels/coefficients.h"

namespace rerezez {

// Computes samples [begin, end) of the run exactly as the arithmetic prescribes.
using PlainRow = void (*)(int16_t* out, const int16_t* const* lines, int32_t begin, int32_t end);

// Computes a leading part of an n-sample run and returns how many samples it wrote; the plain
// row finishes the rest. A packed fast row stops on a group boundary (a multiple of four), and
// it never reads or writes past sample n.
using FastRow = int32_t (*)(int16_t* out, const int16_t* const* lines, int32_t n);

// Indexed by tap index 0..6.
extern const PlainRow kPlainScalarRows[kTapPositions];  // wrapping, sample by sample
extern const PlainRow kPlainPackedRows[kTapPositions];  // four-lane model, then scalar tail

// Fast rows, nullptr where an instruction set has none of its own.
extern const FastRow kSse2ScalarRows[kTapPositions];
extern const FastRow kSse2PackedRows[kTapPositions];
extern const FastRow kAvx2ScalarRows[kTapPositions];
extern const FastRow kAvx2PackedRows[kTapPositions];

}  // namespace rerezez
