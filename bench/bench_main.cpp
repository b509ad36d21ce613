// The fourteen kernels on SD, HD and UHD frames, beside the floor (a plain copy of the frame) and
// the peer (OpenCV's separable filter with the same taps). One iteration is one frame, filtered
// whole with no bands. bench/summary.py turns the JSON output into ratios and targets.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/frame.h"
#include "controls/controls.h"
#include "kernels/coefficients.h"
#include "kernels/multiply_add_rate.h"
#include "kernels/paths.h"
#include "kernels/plan.h"

namespace rerezez::bench {
namespace {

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

// The kernels whose costs differ most, for the sweep of plans.
constexpr struct {
  int tapIndex;
  bool packed;
} kSweptKernels[] = {{0, true}, {0, false}, {2, true}, {6, true}, {6, false}};

// Every plan the widest path's rows can run for each swept kernel, as "sweep/<kernel>/<plan>";
// the context names the plan the dispatch chooses and the one it would choose if the processor
// did not report its cache size, as "plan/<frame>/<kernel>" and "plan-cache-not-known/...".
void RegisterSweepRows(BenchFrame& frame) {
  const Path path = BestPath();
  for (const auto& kernel : kSweptKernels) {
    const int tapIndex = kernel.tapIndex;
    const bool packed = kernel.packed;
    const bool spreads = PathSpreads(path, tapIndex);
    const std::string name = KernelName(tapIndex, packed);
    const auto runnable = [spreads](Plan plan) {
      plan.spread = plan.spread && spreads;  // rows that cannot spread run the plan without
      return PlanName(plan);
    };
    const int64_t bytes = int64_t{6} * frame.width * frame.height;
    benchmark::AddCustomContext("plan/" + FrameName(frame) + "/" + name,
                                runnable(ChosenPlan(tapIndex, frame.height, frame.width)));
    benchmark::AddCustomContext("plan-cache-not-known/" + FrameName(frame) + "/" + name,
                                runnable(ChoosePlan(tapIndex, bytes, kCacheNotKnown)));
    Plan plans[kMostPlans];
    const int count = EveryPlan(tapIndex, spreads, plans);
    for (int i = 0; i < count; ++i) {
      const Plan plan = plans[i];
      RegisterRow(
          frame, "sweep/" + name + "/" + PlanName(plan), [&frame, path, plan, tapIndex, packed] {
            const int32_t result =
                SmoothWithPlan(path, plan, tapIndex, packed, frame.dst.data(), frame.src.data(),
                               frame.height, 0, 0, frame.width, frame.width);
            return result == 0 ? nullptr : kRefusedFrame;
          });
    }
  }
}

// The compute floor: "peak/multiply-add", one iteration a fixed number of the widest multiply-adds
// the chosen rows use; the context names the instruction, its register width and that number.
void RegisterMultiplyAddRow() {
  const MultiplyAddLoop loop = WidestMultiplyAdd();
  benchmark::AddCustomContext("multiply_add", loop.instruction);
  if (loop.run == nullptr) return;
  constexpr int64_t kRounds = int64_t{1} << 16;
  benchmark::AddCustomContext("multiply_add_vector_bytes", std::to_string(loop.vectorBytes));
  benchmark::AddCustomContext("multiply_add_per_iteration",
                              std::to_string(kRounds * loop.perRound));
  benchmark::RegisterBenchmark("peak/multiply-add", [loop](benchmark::State& state) {
    for (auto _ : state) loop.run(kRounds);
  })->Unit(benchmark::kMillisecond);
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

  RegisterMultiplyAddRow();
  for (BenchFrame& frame : frames) {
    RegisterCopyRows(frame, "");
#ifdef REREZEZ_BENCH_OPENCV
    RegisterOpenCvRows(frame);
#endif
    RegisterKernelRows(frame);
    RegisterPathRows(frame, "");
    if (frame.width == 1920) RegisterFrei0rRows(frame);
    if (frame.width >= 1920) RegisterSweepRows(frame);
  }

  benchmark::AddCustomContext("rerezez_path", rerezez::PathName(rerezez::BestPath()));
  // Every path this build has, in the order of kPaths: the summary's columns.
  std::string paths;
  // Appended piece by piece: GCC 12 warns of an overlap (-Wrestrict) in the libstdc++ code that
  // prepending a literal to a temporary string inlines.
  for (const rerezez::Path path : rerezez::kPaths) {
    if (!paths.empty()) paths += ',';
    paths += rerezez::PathName(path);
  }
  benchmark::AddCustomContext("rerezez_paths", paths);
#ifdef REREZEZ_BENCH_OPENCV
  benchmark::AddCustomContext("opencv", OpenCvVersion());
#else
  benchmark::AddCustomContext("opencv", "absent");
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
