// The stream's progress line: frames and fps always, the share read and the time left only when
// the input's size is known.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace rerezez::tool
