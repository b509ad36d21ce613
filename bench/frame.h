// The pictures the benchmarks run on and the shape of one benchmark row.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kernels/kernels.h"

namespace rerezez::bench {

// A source picture of ordinary values and a destination of the same geometry, stride = width.
struct BenchFrame {
  int32_t width;
  int32_t height;
  std::vector<PixelYC> src;
  std::vector<PixelYC> dst;
};

// The frames every benchmark runs on: SD, HD and UHD.
constexpr std::pair<int32_t, int32_t> kFrameSizes[] = {{720, 480}, {1920, 1080}, {3840, 2160}};

BenchFrame MakeFrame(int32_t width, int32_t height);
std::string FrameName(const BenchFrame& frame);  // "1920x1080"

// "Smooth15Mmx" and the like.
std::string KernelName(int tapIndex, bool packed);

// Why a kernel's row cannot be measured.
constexpr const char* kRefusedFrame = "the kernel refused the frame";

// Filters (or copies) one frame; returns nullptr, or why the row cannot be measured.
using FrameStep = std::function<const char*()>;

// Registers a row named "<frame>/<row>" that times `step` once per iteration, so that the time
// of an iteration is the time of a frame, and reports the samples it covers per second. The
// frame must outlive the run.
void RegisterRow(const BenchFrame& frame, const std::string& row, FrameStep step);

// Each kernel on each instruction set this processor offers, forced: "<kernel>/<prefix><path>".
void RegisterPathRows(BenchFrame& frame, const std::string& prefix);

// The floors: "memcpy<suffix>", a plain copy of the frame, and "streamcopy<suffix>", the least
// traffic any filter can have (one read of the source, one write of the destination that does
// not read it first).
void RegisterCopyRows(BenchFrame& frame, const std::string& suffix);

// The frei0r effect's update of an RGBA frame with 15 taps ("frei0r15") and the 15-tap kernel
// alone on the same picture as the plug-in's samples ("frei0r15_kernel").
void RegisterFrei0rRows(BenchFrame& frame);

#ifdef REREZEZ_BENCH_OPENCV
// OpenCV's separable filter with the same taps as each kernel length, on one thread.
void RegisterOpenCvRows(BenchFrame& frame);
std::string OpenCvVersion();
#endif

}  // namespace rerezez::bench
