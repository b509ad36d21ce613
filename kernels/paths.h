// The paths a kernel can run on, each a set of fast rows this build has, as the tests, the bench
// and the programs name them: no processor family appears here. Path::Plain, the plain rows alone,
// is in every build; the others belong to the processor family the build is for (its folder under
// kernels/ defines them, numbered from 1, each wider than the one before and offered only with
// all narrower ones). The choice never changes a sample: every path gives exactly what the plain
// rows give.
#pragma once

#include <cstdint>
#include <span>

#include "kernels/kernels.h"
#include "kernels/plan.h"

namespace rerezez {

enum class Path : int { Plain = 0 };

// Every path this build has, narrowest first.
extern const std::span<const Path> kPaths;

// The path's name ("plain", and the family's own: "sse2", "neon", ...).
const char* PathName(Path path);
// The widest path the processor offers (it is asked).
Path WidestPath();
// The widest rows anything may run: all of them in the DLL, which reads no environment and
// chooses for itself; in the tool, the frei0r effect, the bench and the tests, those that
// REREZEZ_CPU names (kernels/environment.h).
Path RowsCap();
// The rows the kernels run where the processor's widest path is `widest`: the widest within
// RowsCap(). The kernels' dispatch, BestPath and what the programs print about the rows all take
// it here.
Path ChosenPath(Path widest);
// Whether the processor offers the path and the cap allows it, and the widest such path.
bool PathAvailable(Path path);
Path BestPath();
// Whether the path's rows of the kernel of `tapIndex` can spread narrow passes (see Plan).
bool PathSpreads(Path path, int tapIndex);

// The path whose instruction set the sample conversions' wide rows are compiled for (the family's
// REREZEZ_WIDE_SAMPLES_OPTIONS); they run only where it is available.
extern const Path kWideSamplesPath;

// Runs the kernel of `tapIndex` (0..6), packed or plain, with the given path's rows; a path the
// processor lacks falls back to the plain rows. Refuses unsound calls with a nonzero result.
int32_t SmoothOnPath(Path path, int tapIndex, bool packed, PixelYC* dst, const PixelYC* src,
                     int32_t height, int32_t topLines, int32_t bottomLines, int32_t stride,
                     int32_t width);

// The plan the dispatch chooses for the kernel of `tapIndex` on a picture of `height` lines of
// `stride` pixels on this processor.
Plan ChosenPlan(int tapIndex, int32_t height, int32_t stride);

// As SmoothOnPath, run as `plan` says instead of the chosen plan: the same samples.
int32_t SmoothWithPlan(Path path, const Plan& plan, int tapIndex, bool packed, PixelYC* dst,
                       const PixelYC* src, int32_t height, int32_t topLines, int32_t bottomLines,
                       int32_t stride, int32_t width);

}  // namespace rerezez
