// The fourteen kernels on SD, HD and UHD frames, beside the floor (a plain copy of the frame) and
// the peer (OpenCV's separable filter with the same taps). One iteration is one frame, filtered
// whole with no bands. bench/summary.py turns the JSON output into ratios and targets.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/frame.h"
#include "controls/controls.h"
#include "kernels/coefficients.h"
#include "kernels/x86/dispatch.h"

namespace rerezez::bench {
namespace {

constexpr const char* kRefusedFrame = "the kernel refused the frame";

// The kernels as the plug-in calls them: through its table, on the path the dispatch picks.
void RegisterKernelRows(BenchFrame& frame) {
  for (int index = 0; index < kKernelCount; ++index) {
    const SmoothKernel kernel = KernelTable[index];
    const bool packed = index >= kTapPositions;
    RegisterRow(frame, KernelName(index % kTapPositions, packed), [&frame, kernel] {
      const int32_t result =
          kernel(frame.dst.data(), frame.src.data(), frame.height, 0, 0, frame.width, frame.width);
      return result == 0 ? nullptr : kRefusedFrame;
    });
  }
}

// Each instruction set this processor offers, forced.
void RegisterPathRows(BenchFrame& frame) {
  for (const Path path : kPaths) {
    if (!PathAvailable(path)) continue;
    for (const bool packed : {false, true}) {
      for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex) {
        const std::string row = KernelName(tapIndex, packed) + "/" + PathName(path);
        RegisterRow(frame, row, [&frame, path, tapIndex, packed] {
          const int32_t result =
              SmoothOnPath(path, tapIndex, packed, frame.dst.data(), frame.src.data(), frame.height,
                           0, 0, frame.width, frame.width);
          return result == 0 ? nullptr : kRefusedFrame;
        });
      }
    }
  }
}

}  // namespace
}  // namespace rerezez::bench

int main(int argc, char** argv) {
  using namespace rerezez::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Built before any row is registered: the rows keep references to them.
  std::vector<BenchFrame> frames;
  for (const auto& [width, height] : kFrameSizes) frames.push_back(MakeFrame(width, height));

  for (BenchFrame& frame : frames) {
    RegisterCopyRows(frame, "");
#ifdef REREZEZ_BENCH_OPENCV
    RegisterOpenCvRows(frame);
#endif
    RegisterKernelRows(frame);
    RegisterPathRows(frame);
    if (frame.width == 1920) RegisterFrei0rRows(frame);
  }

  benchmark::AddCustomContext("rerezez_path", rerezez::PathName(rerezez::BestPath()));
#ifdef REREZEZ_BENCH_OPENCV
  benchmark::AddCustomContext("opencv", OpenCvVersion());
#else
  benchmark::AddCustomContext("opencv", "absent");
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
