// How a filtered run is computed: the plain references and the per-instruction-set fast rows.
//
// A run is the first n samples of one line. `lines` holds the 2K + 1 source lines the filter
// reads, already clamped to the picture: lines[K] is the line itself, lines[K - d] the line at
// distance d above and lines[K + d] the one below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernels/coefficients.h"

namespace rerezez {

// Computes samples [begin, end) of the run exactly as the arithmetic prescribes.
using PlainRow = void (*)(int16_t* out, const int16_t* const* lines, int32_t begin, int32_t end);

// The most lines a fast row computes side by side (see Plan).
constexpr int32_t kPassLines = 8;

// One call of a fast row: `count` (1, 4 or kPassLines, as the plan says) consecutive filtered
// lines. Line l writes out[l] and reads lines + l, laid out as above (lines[l + K] is its own
// source line).
struct Pass {
  int32_t count;
  // Streaming stores (Stores), for passes of several lines.
  bool stream;
  // The output lines are asked into the cache a few steps ahead of their stores (Stores).
  bool fetchOut;
  // The source lines new to the pass are asked into the cache a few steps ahead (Plan).
  bool fetchIn;
  // A narrow pass may be spread, where the rows can (Plan).
  bool spread;
  // Every sample the pass reads lies within -16384..16383 (its last `count` lines still to be
  // checked), so that no pair sum can reach the 16-bit limits: a fast scalar row need not watch
  // for them, and a fast row of either arithmetic may compute the pass without pair sums.
  bool narrow;
  int16_t* out[kPassLines];
  const int16_t* lines[2 * kMaxReach + kPassLines];
};

// Computes a leading part of each n-sample run of the pass and returns how many samples it
// wrote in every line; the plain row finishes the rest. A packed fast row stops on a group
// boundary (a multiple of four), and it never reads or writes past sample n.
//
// A pass marked narrow needs only its last `count` lines checked: the row checks them as it
// reads them, and returns kNotNarrow when one of them is not narrow (the pass must then be
// computed again, not marked narrow). When it writes nothing it checks nothing.
using FastRow = int32_t (*)(const Pass& pass, int32_t n);
constexpr int32_t kNotNarrow = -1;

// Whether the first n samples of a line all lie within -16384..16383. Asked once for each
// source line of the wrapping Q15 kernels, instead of watching every pair sum that reads it, and
// of the packed ones where narrow passes can be computed faster.
using NarrowCheck = bool (*)(const int16_t* line, int32_t n);

// Which passes of one call are narrow, and their fast rows run accordingly: the rows' own books,
// which the walk hands its passes to without knowing what they hold. Each source line is checked
// once per call: the lines of the first pass and of a pass that is not narrow are checked here; of
// a narrow pass, the fast row checks its last `count` lines as it reads them and tells when one
// was not narrow. Without a check (nullptr), no pass is narrow.
class NarrowPasses {
 public:
  // For a picture of `height` lines `lineSamples` apart from `src`, filtered with `reach` lines
  // above and below over runs of n samples.
  NarrowPasses(NarrowCheck check, const int16_t* src, ptrdiff_t lineSamples, int32_t height,
               int32_t reach, int32_t n)
      : check_(check),
        src_(src),
        lineSamples_(lineSamples),
        height_(height),
        reach_(reach),
        n_(n) {}

  // Runs `fast` over the pass whose first filtered line is y, marked narrow where all its source
  // lines are (computed again unmarked where the row found one that is not), and returns what the
  // row wrote in every line.
  int32_t Compute(FastRow fast, Pass& pass, int32_t y);

 private:
  void CheckLinesTo(int32_t to);

  NarrowCheck check_;
  const int16_t* src_;
  ptrdiff_t lineSamples_;
  int32_t height_, reach_, n_;
  // Source lines before `checkedEnd_` have been checked; `lastWide_` is the last of them that is
  // not narrow. Lines enter the passes in order, so each is checked once.
  int32_t checkedEnd_ = 0, lastWide_ = -1;
};

// Indexed by tap index 0..6.
extern const PlainRow kPlainScalarRows[kTapPositions];  // wrapping, sample by sample
extern const PlainRow kPlainPackedRows[kTapPositions];  // four-lane model, then scalar tail

// The fast rows of an instruction set, indexed by tap index.
using FastRows = std::array<FastRow, kTapPositions>;

// Everything an instruction set computes runs with: its fast rows of both arithmetics and, for
// each, the check for narrow lines it has a use for (nullptr where none). Each set is defined in
// its own file, named for it (kRowsSse2, kRowsNeon, ...: kernels/x86/rows.h, kernels/arm64/rows.h),
// by REREZEZ_ROW_SET (kernels/sweep.h).
struct RowSet {
  FastRows scalar, packed;
  std::array<NarrowCheck, kTapPositions> scalarNarrow, packedNarrow;
};

}  // namespace rerezez
