// The shipped DLL as the editor runs it: loaded into this 32-bit process by the host stand-in,
// every kernel reached through the frame callback with the "tap" and "MMX" values that select
// it, on the same frames as the 64-bit rows, beside a copy of the frame made in this process.
// Rows are named "<frame>/<row>/dll"; bench/summary.py puts them beside the 64-bit rows.
//
//   rerezez_dll_bench [benchmark flags] DLL
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/frame.h"
#include "host/filter_host.h"
#include "kernels/coefficients.h"
#include "kernels/paths.h"

namespace rerezez::bench {
namespace {

using host::FrameCall;

// One frame through the callback. The records are made once; the two image pointers that a
// call exchanges are put back after it, so that every call filters the same source frame.
void RegisterDllRow(BenchFrame& frame, const host::FilterDll& filter, int tapIndex, bool packed) {
  auto call = std::make_shared<FrameCall>(
      host::MakeFrameCall({tapIndex, 0, 0}, {packed ? 1 : 0}, frame.src.data(), frame.dst.data(),
                          frame.width, frame.height, frame.width));
  RegisterRow(frame, KernelName(tapIndex, packed) + "/dll", [&filter, call] {
    const host::CallReport report = host::CallFrameCallback(filter, call.get());
    std::swap(call->frame[host::kCurrentImage], call->frame[host::kSpareImage]);
    if (!report.fault.empty()) return "the callback broke the calling convention";
    return report.result == 1 ? nullptr : "the DLL refused the frame";
  });
}

}  // namespace
}  // namespace rerezez::bench

int main(int argc, char** argv) {
  using namespace rerezez;
  using namespace rerezez::bench;
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s [benchmark flags] DLL\n", argv[0]);
    return 2;
  }
  host::FilterDll filter;
  std::string error;
  if (!host::OpenFilterFile(argv[1], &filter, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }

  std::vector<BenchFrame> frames;  // built first: the rows keep references to them
  for (const auto& [width, height] : kFrameSizes) frames.push_back(MakeFrame(width, height));
  for (BenchFrame& frame : frames) {
    RegisterCopyRows(frame, "/dll");
    for (const bool packed : {false, true})
      for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex)
        RegisterDllRow(frame, filter, tapIndex, packed);
    // The DLL's own rows, built for i386, on each path this processor offers: the AVX2 rows that
    // every user without AVX-512 runs are timed on AVX-512 machines too.
    if (frame.width == 1920) RegisterPathRows(frame, "i386-");
  }
  // The DLL runs the same dispatch as this 32-bit build of the kernels.
  benchmark::AddCustomContext("rerezez_dll_path", PathName(WidestPath()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
