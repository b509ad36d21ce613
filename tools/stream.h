// Filtering a YUV4MPEG2 stream: frames are independent and the kernels pure, so several frames
// are filtered at once while the stream is read and written in order, with a fixed ring of
// frame buffers in flight.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "samples/picture.h"
#include "tools/y4m.h"

namespace rerezez::tool {

// Frames in flight take at most about this much memory, and the threads' work lines as much
// again (at least one frame and one thread's work lines are always held).
constexpr size_t kStreamMemoryBudget = size_t{1} << 30;

struct StreamSettings {
  FilterSettings filter;
  int32_t threads = 1;     // 1: everything on the calling thread
  bool progress = false;   // a progress line on standard error
  int64_t inputSize = -1;  // the input's size in bytes when it is a file, else -1
};

struct StreamResult {
  int64_t frames = 0;       // frames written
  std::string inputError;   // what is wrong with the input, or ""
  std::string outputError;  // why the output failed, or ""
};

// How many threads may filter frames of this format at once within the memory budget, each
// with the work lines of a whole frame (at least one).
int32_t WorkersAffordable(const FrameFormat& format);

// How many frames may be in flight for this format and number of threads.
int32_t RingSize(const FrameFormat& format, int32_t threads);

// The progress line: frames written and frames per second, and when the input's size is known
// (above 0), the share of it read so far and, from the rate so far, the time left.
std::string ProgressText(int64_t frames, double seconds, int64_t bytesRead, int64_t inputSize);

// Writes the header, then reads, filters and writes every frame after the header in `in`.
// Frames before a bad one are written; the bad one stops the stream.
StreamResult FilterY4mStream(std::FILE* in, std::FILE* out, const Y4mHeader& header,
                             const StreamSettings& settings);

}  // namespace rerezez::tool
