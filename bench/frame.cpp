/*
 * Builds the synthetic pictures and registers the timing rows that both benchmark programs use.
 * RegisterRow is the single way into the benchmark library: the path rows and the copy rows wrap
 * their work in a step that returns null or a reason, and hand it over. Those steps hold the frame
 * by reference and write into its destination, so the rows of one frame share both buffers.
 * Registering runs no step; the timing starts when the program runs the registered benchmarks.
 */
#include "bench/frame.h"

#include <cstring>
#include <utility>

#include "kernels/coefficients.h"
#include "kernels/paths.h"
#include "kernels/stream_copy.h"

namespace rerezez::bench {

BenchFrame MakeFrame(int32_t width, int32_t height) {
  const size_t pixels = size_t(width) * size_t(height);
  BenchFrame frame{width, height, std::vector<PixelYC>(pixels), std::vector<PixelYC>(pixels)};
  // Luma 0..4096 and chroma -2048..2048 from a fixed generator: every run sees the same picture.
  // The destination is written once above (zeroed), so its pages are in place before timing.
  uint32_t state = 0x12345678u;
  // Unsigned wrap-around is the generator's modulus. The low eight bits are dropped because they
  // repeat with short periods, and span + 1 makes the upper end reachable: 4096 gives 0 to 4096.
  auto next = [&state](int span) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % uint32_t(span + 1));
  };
  for (PixelYC& p : frame.src) {
    p.y = int16_t(next(4096));
    p.cb = int16_t(next(4096) - 2048);
    p.cr = int16_t(next(4096) - 2048);
  }
  return frame;
}

std::string KernelName(int tapIndex, bool packed) {
  return "Smooth" + std::to_string(2 * tapIndex + 3) + (packed ? "Mmx" : "");
}

std::string FrameName(const BenchFrame& frame) {
  return std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

void RegisterRow(const BenchFrame& frame, const std::string& row, FrameStep step) {
  const double samples = 3.0 * frame.width * frame.height;
  // The step moves into the closure, which the library keeps until the row runs.
  auto run = [samples, step = std::move(step)](benchmark::State& state) {
    for (auto _ : state) {
      // SkipWithError only marks the row as failed, so the break is needed to stop calling the
      // step.
      if (const char* problem = step()) {
        state.SkipWithError(problem);
        break;
      }
    }
    // The rate multiplies the samples of one frame by the iterations and divides by the time: a
    // 1920x1080 frame counts 6220800 samples per iteration.
    state.counters["samples/s"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate);
  };
  benchmark::RegisterBenchmark((FrameName(frame) + "/" + row).c_str(), run)
      ->Unit(benchmark::kMillisecond);
}

void RegisterPathRows(BenchFrame& frame, const std::string& prefix) {
  for (const Path path : kPaths) {
    if (!PathAvailable(path)) continue;
    for (const bool packed : {false, true}) {
      for (int tapIndex = 0; tapIndex < kTapPositions; ++tapIndex) {
        const std::string row = KernelName(tapIndex, packed) + "/" + prefix + PathName(path);
        // The path, tap index and packed flag are captured by value, since the loops have moved on
        // by the time the row runs.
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

void RegisterCopyRows(BenchFrame& frame, const std::string& suffix) {
  const size_t bytes = frame.src.size() * sizeof(PixelYC);
  RegisterRow(frame, "memcpy" + suffix, [&frame, bytes] {
    std::memcpy(frame.dst.data(), frame.src.data(), bytes);
    // Makes the compiler treat the destination as read, so that it cannot drop the copy as unused
    // work.
    benchmark::ClobberMemory();
    return static_cast<const char*>(nullptr);
  });
  RegisterRow(frame, "streamcopy" + suffix, [&frame, bytes] {
    StreamingCopy(frame.dst.data(), frame.src.data(), bytes);
    benchmark::ClobberMemory();
    return static_cast<const char*>(nullptr);
  });
}

}  // namespace rerezez::bench
