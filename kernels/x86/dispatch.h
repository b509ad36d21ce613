// Choosing the x86 instruction set that computes a kernel's runs. The choice never changes a
// sample: every path gives exactly what the plain rows give.
#pragma once

#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/plan.h"
#include "kernels/processor.h"
#include "kernels/rows.h"
#include "kernels/x86/cpu.h"

namespace rerezez {

// Avx512Vnni: the AVX-512 rows with the multiply-accumulate instruction of VNNI.
enum class Path : int { Plain, Sse2, Avx2, Avx512, Avx512Vnni };
constexpr Path kPaths[] = {Path::Plain, Path::Sse2, Path::Avx2, Path::Avx512, Path::Avx512Vnni};

const char* PathName(Path path);
// The widest path the processor offers.
Path WidestPath(const CpuFeatures& cpu);
// The widest rows anything may run: all of them in the DLL, which reads no environment and
// chooses for itself; in the tool, the frei0r effect, the bench and the tests, those that
// REREZEZ_CPU names (kernels/x86/environment.h).
Path RowsCap();
// The rows the kernels run on a processor that offers `cpu`: the widest it offers within
// RowsCap(). The kernels, BestPath and what the programs print about the rows all take it here.
Path ChosenPath(const CpuFeatures& cpu);
// Whether the processor offers the path and the cap allows it, and the widest such path.
bool PathAvailable(Path path);
Path BestPath();

// The rows a kernel call gets from a reading of the processor's answers (what ChooseRows runs
// on the answers it asks for).
CallRows RowsFor(const CpuReading& cpu, int tapIndex, bool packed);

// The path's fast row for a kernel; nullptr for the plain path.
FastRow FastRowFor(Path path, int tapIndex, bool packed);
// The path's check for narrow lines where its fast row has a use for it (the wrapping Q15
// kernels; the packed ones where the row spreads narrow passes), else nullptr.
NarrowCheck NarrowCheckFor(Path path, int tapIndex, bool packed);

// Runs the kernel of `tapIndex` (0..6), packed or plain, with the given path's rows; a path the
// processor lacks falls back to the plain rows. Refuses unsound calls with a nonzero result.
int32_t SmoothOnPath(Path path, int tapIndex, bool packed, PixelYC* dst, const PixelYC* src,
                     int32_t height, int32_t topLines, int32_t bottomLines, int32_t stride,
                     int32_t width);

// Whether the path's rows can spread narrow passes (only those rows check the lines of the packed
// kernels).
inline bool PathSpreads(Path path) {
  return NarrowCheckFor(path, 1, true) != nullptr;
}

// The plan the dispatch chooses for the kernel of `tapIndex` on a picture of `height` lines of
// `stride` pixels on this processor.
Plan ChosenPlan(int tapIndex, int32_t height, int32_t stride);

// As SmoothOnPath, run as `plan` says instead of the chosen plan: the same samples.
int32_t SmoothWithPlan(Path path, const Plan& plan, int tapIndex, bool packed, PixelYC* dst,
                       const PixelYC* src, int32_t height, int32_t topLines, int32_t bottomLines,
                       int32_t stride, int32_t width);

}  // namespace rerezez
