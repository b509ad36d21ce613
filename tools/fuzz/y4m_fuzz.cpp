// libFuzzer target: any bytes as a YUV4MPEG2 stream, read and filtered frame by frame.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "samples/picture.h"
#include "tools/y4m.h"

using namespace rerezez;
using namespace rerezez::tool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (in == nullptr) return 0;
  Y4mHeader header;
  // Large pictures are sound but slow; the fuzzer is after the parser, not the allocator.
  if (ReadY4mHeader(in, &header).empty() && header.format.frameBytes <= (size_t{1} << 20)) {
    std::vector<uint8_t> frame(header.format.frameBytes);
    std::string line, error;
    WorkBuffers buffers;
    const FilterSettings settings{SelectKernel(static_cast<int32_t>(size % 7), 1),
                                  static_cast<int32_t>(size % 5), static_cast<int32_t>(size % 3)};
    for (int64_t n = 1; n <= 4 && ReadY4mFrame(in, header.format, n, &line, frame.data(), &error) ==
                                      FrameRead::kFrame;
         ++n)
      FilterFrame(header.format, settings, frame.data(), &buffers);
  }
  std::fclose(in);
  return 0;
}
