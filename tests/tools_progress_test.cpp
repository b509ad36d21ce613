// The stream's progress line: frames and fps always, the share read and the time left only when
// the input's size is known; and its frames, each filtered in one kernel call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "controls/controls.h"
#include "tools/stream.h"

namespace rerezez::tool {
namespace {

TEST(ToolProgress, Text) {
  struct Case {
    int64_t frames;
    double seconds;
    int64_t read, size;
    const char* text;
  };
  const Case cases[] = {
      // A pipe: as before.
      {1234, 10, -1, -1, "rerezez: 1234 frames, 123.4 fps"},
      {0, 0, -1, -1, "rerezez: 0 frames, 0.0 fps"},
      // A size of 0 (what some special files report) says nothing.
      {5, 1, 4096, 0, "rerezez: 5 frames, 5.0 fps"},
      // Halfway after two seconds: two more to go.
      {50, 2, 500, 1000, "rerezez: 50 frames, 25.0 fps, 50%, 0:02 left"},
      // Rounded down: 100% only at the end, then no time left.
      {99, 1, 999, 1000, "rerezez: 99 frames, 99.0 fps, 99%, 0:00 left"},
      {100, 1, 1000, 1000, "rerezez: 100 frames, 100.0 fps, 100%"},
      // A file that grew after it was measured.
      {120, 1, 1200, 1000, "rerezez: 120 frames, 120.0 fps, 100%"},
      // Nothing read yet, or no time passed: no estimate.
      {0, 1, 0, 1000, "rerezez: 0 frames, 0.0 fps, 0%"},
      {0, 0, 290, 1000, "rerezez: 0 frames, 0.0 fps, 29%"},
      // Minutes and hours.
      {10, 1, 1, 751, "rerezez: 10 frames, 10.0 fps, 0%, 12:30 left"},
      {10, 30, 1, 122, "rerezez: 10 frames, 0.3 fps, 0%, 1:00:30 left"},
      // An absurd early estimate stays a number.
      {1, 1e6, 1, int64_t{1} << 62, "rerezez: 1 frames, 0.0 fps, 0%, 99999:59:59 left"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressText(c.frames, c.seconds, c.read, c.size), c.text)
        << c.frames << " frames, " << c.read << " of " << c.size;
}

std::atomic<int> gCalls{0};

int32_t CountedKernel(PixelYC* dst, const PixelYC* src, int32_t height, int32_t topLines,
                      int32_t bottomLines, int32_t srcStride, int32_t dstStride) {
  ++gCalls;
  return SelectKernel(6, 1)(dst, src, height, topLines, bottomLines, srcStride, dstStride);
}

// A frame of 300 lines, taller than the strips other callers filter in, takes one kernel call on
// one thread and on several, and both give the same stream.
TEST(ToolStream, EachFrameIsOneKernelCallOnAnyNumberOfThreads) {
  std::string stream = "YUV4MPEG2 W8 H300 C420jpeg\n";
  for (int f = 0; f < 5; ++f) {
    stream += "FRAME\n";
    for (int i = 0; i < 8 * 300 * 3 / 2; ++i) stream += static_cast<char>((i * 37 + f) % 251);
  }
  std::string first;
  for (const int32_t threads : {1, 3}) {
    std::FILE* in = fmemopen(stream.data(), stream.size(), "rb");
    char* written = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&written, &size);
    Y4mHeader header;
    ASSERT_EQ(ReadY4mHeader(in, &header), "");
    StreamSettings settings;
    settings.filter = {CountedKernel, 2, 0};
    settings.threads = threads;
    gCalls = 0;
    const StreamResult result = FilterY4mStream(in, out, header, settings);
    std::fclose(in);
    std::fclose(out);
    const std::string filtered(written, size);
    std::free(written);
    EXPECT_EQ(result.frames, 5);
    EXPECT_EQ(result.inputError + result.outputError, "");
    EXPECT_EQ(gCalls, 5) << threads << " threads";
    if (first.empty()) first = filtered;
    EXPECT_TRUE(filtered == first) << threads << " threads";
  }
}

}  // namespace
}  // namespace rerezez::tool
