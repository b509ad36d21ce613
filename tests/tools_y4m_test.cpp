// The YUV4MPEG2 reader and writer: headers, frame lines, and every way a stream can be wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/y4m.h"

namespace rerezez::tool {
namespace {

// A stream in memory, read through the same stdio calls as a file.
struct MemoryFile {
  // The stream reads from the member, not from the argument, so the bytes live as long as the file
  // does. Do not copy an object: both copies would close the same file.
  explicit MemoryFile(const std::string& bytes) : data(bytes) {
    // fmemopen may refuse a size of 0, so an empty stream is read from /dev/null, which ends at
    // once.
    file = data.empty() ? std::fopen("/dev/null", "rb") : fmemopen(data.data(), data.size(), "rb");
  }
  // Runs before the members are destroyed, so the file is closed while its buffer still exists.
  ~MemoryFile() { std::fclose(file); }
  std::string data;
  std::FILE* file;
};

TEST(ToolY4m, HeadersGiveTheFrameLayout) {
  struct Case {
    const char* header;
    int32_t width, height, depth, planes;
    size_t frameBytes;
  };
  // Chroma sizes round up: W5 H3 in 4:2:0 has two chroma planes of 3 x 2, so 15 + 12 = 27 bytes,
  // and W9 in 4:1:1 has 3 chroma columns. Above 8 bits a sample takes two bytes, even at 9 bits: 4
  // * 4 * 3 * 2 = 96. The last row shows that repeated and trailing spaces are accepted.
  const Case cases[] = {
      {"YUV4MPEG2 W64 H32 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG", 64, 32, 8, 3, 64 * 32 * 3 / 2},
      {"YUV4MPEG2 W64 H32", 64, 32, 8, 3, 64 * 32 * 3 / 2},  // 4:2:0 when C is absent
      {"YUV4MPEG2 W5 H3 C420paldv", 5, 3, 8, 3, 15 + 2 * 3 * 2},
      {"YUV4MPEG2 W5 H3 C420mpeg2 It", 5, 3, 8, 3, 15 + 2 * 3 * 2},
      {"YUV4MPEG2 W64 H32 C420p10 XCOLORRANGE=LIMITED", 64, 32, 10, 3, 64 * 32 * 3},
      {"YUV4MPEG2 W7 H2 C422", 7, 2, 8, 3, 14 + 2 * 4 * 2},
      {"YUV4MPEG2 W7 H2 C422p12", 7, 2, 12, 3, 2 * (14 + 2 * 4 * 2)},
      {"YUV4MPEG2 W4 H4 C444p16 Ib", 4, 4, 16, 3, 2 * 48},
      {"YUV4MPEG2 W9 H2 C411", 9, 2, 8, 3, 18 + 2 * 3 * 2},
      {"YUV4MPEG2 W4 H4 C444alpha", 4, 4, 8, 4, 64},
      {"YUV4MPEG2 W4 H4 Cmono XCOLORRANGE=FULL", 4, 4, 8, 1, 16},
      {"YUV4MPEG2 W4 H4 Cmono16", 4, 4, 16, 1, 32},
      {"YUV4MPEG2 W4 H4 C444p9 Qfuture", 4, 4, 9, 3, 96},  // unknown tags are carried
      {"YUV4MPEG2  W4  H4 ", 4, 4, 8, 3, 24},
  };
  for (const Case& c : cases) {
    Y4mHeader h;
    ASSERT_EQ(ParseY4mHeader(c.header, &h), "") << c.header;
    // The line is kept character for character, spaces and unknown tags included, so that it can
    // be written out unchanged.
    EXPECT_EQ(h.line, c.header);
    EXPECT_EQ(h.format.width, c.width) << c.header;
    EXPECT_EQ(h.format.height, c.height) << c.header;
    EXPECT_EQ(h.format.depth, c.depth) << c.header;
    EXPECT_EQ(h.format.planeCount, c.planes) << c.header;
    EXPECT_EQ(h.format.frameBytes, c.frameBytes) << c.header;
  }
}

TEST(ToolY4m, BadHeadersAreNamed) {
  struct Case {
    const char* header;
    const char* message;
  };
  // An unknown tag in lower case, such as "w3", is malformed, whereas an unknown capital one is
  // carried. The last width does not fit in 64 bits; it must be reported as absurd, not wrap round
  // to a size that might pass.
  const Case cases[] = {
      {"YUV4MPEG W64 H32", "not a YUV4MPEG2 stream"},
      {"YUV4MPEG2X W64 H32", "not a YUV4MPEG2 stream"},
      {"YUV4MPEG2 W64", "no height (H field)"},
      {"YUV4MPEG2 H64", "no width (W field)"},
      {"YUV4MPEG2 W6a4 H32", "malformed header field \"W6a4\""},
      {"YUV4MPEG2 W-5 H3", "malformed header field \"W-5\""},
      {"YUV4MPEG2 W64 H32 F25", "malformed header field \"F25\""},
      {"YUV4MPEG2 W64 H32 A1:x", "malformed header field \"A1:x\""},
      {"YUV4MPEG2 W64 H32 Ix", "malformed header field \"Ix\""},
      {"YUV4MPEG2 W64 H32 w3", "malformed header field \"w3\""},
      {"YUV4MPEG2 W64 H32 C420p11", "unsupported colour format C420p11 (supported: 420jpeg"},
      {"YUV4MPEG2 W64 H32 Cfoo", "unsupported colour format Cfoo"},
      {"YUV4MPEG2 W64 H32 C444alphap10", "unsupported colour format C444alphap10"},
      {"YUV4MPEG2 W0 H32", "no pixels"},
      {"YUV4MPEG2 W100000 H100000", "picture size 100000x100000 is too large (at most 32768"},
      {"YUV4MPEG2 W8193 H4096", "picture size 8193x4096 is too large"},
      {"YUV4MPEG2 W99999999999999999999 H1", "picture size (absurd)x1 is too large"},
  };
  for (const Case& c : cases) {
    Y4mHeader h;
    const std::string error = ParseY4mHeader(c.header, &h);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.header << " gave: " << error;
  }
}

// Each limit exactly and one past: a side of 32768, 2^25 pixels, a line of 4096 bytes.
TEST(ToolY4m, LimitsHoldExactlyAtTheirValue) {
  struct Case {
    const char* size;
    bool taken;
  };
  // 8192 x 4096 is exactly 2^25 pixels. One more line or column goes over, although both sides are
  // far below 32768.
  const Case sizes[] = {{"W32768 H1024", true}, {"W32769 H1", false},    {"W1 H32768", true},
                        {"W1 H32769", false},   {"W32768 H1025", false}, {"W8192 H4096", true},
                        {"W8192 H4097", false}, {"W4096 H8192", true},   {"W4097 H8192", false},
                        {"W1 H1", true}};
  for (const Case& c : sizes) {
    Y4mHeader h;
    const std::string error = ParseY4mHeader(std::string("YUV4MPEG2 ") + c.size + " Cmono", &h);
    EXPECT_EQ(error.empty(), c.taken) << c.size << ": " << error;
    if (!c.taken) {
      EXPECT_NE(error.find("is too large"), std::string::npos) << error;
    }
  }
  // Header and FRAME lines of 4096 bytes are read; one more byte is no line.
  const std::string start = "YUV4MPEG2 W2 H2 Cmono X";
  // The length counts the line without its newline.
  for (const size_t length : {kMaxY4mLine, kMaxY4mLine + 1}) {
    const std::string header = start + std::string(length - start.size(), 'h');
    // "FRAME X" has 7 characters, so the padding brings the line to exactly the wanted length.
    const std::string frameLine = "FRAME X" + std::string(length - 7, 'f');
    for (const bool inFrame : {false, true}) {
      // Only one of the two lines is long in each round, so a failure shows which reader has the
      // wrong limit. The four bytes at the end are one 2 x 2 mono frame.
      MemoryFile in((inFrame ? "YUV4MPEG2 W2 H2 Cmono" : header) + "\n" +
                    (inFrame ? frameLine : "FRAME") + "\n" + std::string(4, 'x'));
      Y4mHeader h;
      std::string error = ReadY4mHeader(in.file, &h);
      std::string line;
      std::vector<uint8_t> data(4);
      // A refused header leaves no layout to read a frame with, so the frame is tried only after a
      // good one. Either way the outcome ends up in the same error string.
      if (error.empty()) ReadY4mFrame(in.file, h.format, 1, &line, data.data(), &error);
      EXPECT_EQ(error.empty(), length == kMaxY4mLine)
          << (inFrame ? "FRAME line of " : "header of ") << length << " bytes: " << error;
      if (error.empty()) {
        EXPECT_EQ((inFrame ? line : h.line).size(), length);
      }
    }
  }
}

TEST(ToolY4m, FramesAndTheirLinesAreReadAndWrittenAsTheyAre) {
  const std::string header = "YUV4MPEG2 W2 H2 F30000:1001 Im A10:11 C444 XCOMMENT=kept";
  std::string stream = header + "\nFRAME\n";
  // The bytes 0 to 11 include 10, a newline, so frame data must be read by its size and not by
  // lines. A 2 x 2 picture in 4:4:4 has 3 * 4 = 12 bytes.
  for (int i = 0; i < 12; ++i) stream += static_cast<char>(i);
  stream += "FRAME Ib Xframe=2\n";
  for (int i = 0; i < 12; ++i) stream += static_cast<char>(100 + i);
  MemoryFile in(stream);
  Y4mHeader h;
  ASSERT_EQ(ReadY4mHeader(in.file, &h), "");
  std::vector<uint8_t> data(h.format.frameBytes);
  std::string line, error;
  char* written = nullptr;
  size_t writtenSize = 0;
  std::FILE* out = open_memstream(&written, &writtenSize);
  ASSERT_TRUE(WriteY4mHeader(out, h));
  ASSERT_EQ(ReadY4mFrame(in.file, h.format, 1, &line, data.data(), &error), FrameRead::kFrame);
  EXPECT_EQ(line, "FRAME");
  EXPECT_EQ(data[11], 11);
  ASSERT_TRUE(WriteY4mFrame(out, line, data.data(), data.size()));
  ASSERT_EQ(ReadY4mFrame(in.file, h.format, 2, &line, data.data(), &error), FrameRead::kFrame);
  EXPECT_EQ(line, "FRAME Ib Xframe=2");
  ASSERT_TRUE(WriteY4mFrame(out, line, data.data(), data.size()));
  // Running out of input exactly between two frames is the normal end, not an error.
  EXPECT_EQ(ReadY4mFrame(in.file, h.format, 3, &line, data.data(), &error), FrameRead::kEnd);
  // The buffer and its size are sure to be up to date only after a flush or close, so this comes
  // before the comparison. The buffer then belongs to the test, which frees it.
  std::fclose(out);
  EXPECT_EQ(std::string(written, writtenSize), stream);
  std::free(written);
}

TEST(ToolY4m, BrokenStreamsAreNamed) {
  const std::string header = "YUV4MPEG2 W4 H2 C420jpeg\n";  // 12 bytes per frame
  const std::string frame = "FRAME\n" + std::string(12, 'x');
  struct Case {
    std::string stream;
    const char* message;
  };
  // Where the input stops decides the message: inside the data gives the bytes found and expected,
  // inside the FRAME line says so. "FRAMEX" shows that the word must end there and is not matched
  // as a prefix. A line that never ends is given up at the limit.
  const Case cases[] = {
      {"", "the input is empty"},
      {"YUV4MPEG2 W4 H2", "truncated header"},
      {"YUV4MPEG2 W4 H2 X" + std::string(5000, 'a') + "\n", "no newline within 4096 bytes"},
      {header + frame + "FRAME\nxxxxx", "frame 2 is truncated: 5 of 12 bytes"},
      {header + frame + "FRA", "frame 2 is truncated: the input ends inside its FRAME header"},
      {header + "FRAMEX\n" + std::string(12, 'x'), "frame 1: expected a FRAME header"},
      {header + frame + "garbage\n", "frame 2: expected a FRAME header, found \"garbage\""},
      {header + "FRAME " + std::string(5000, 'a'), "frame 1: malformed FRAME header"},
  };
  for (const Case& c : cases) {
    MemoryFile in(c.stream);
    Y4mHeader h;
    std::string error = ReadY4mHeader(in.file, &h);
    int64_t frames = 0;
    if (error.empty()) {
      std::vector<uint8_t> data(h.format.frameBytes);
      std::string line;
      FrameRead status;
      // Frames are numbered from 1 and the number passed is that of the frame about to be read, so
      // after one good frame the messages speak of frame 2.
      while ((status = ReadY4mFrame(in.file, h.format, frames + 1, &line, data.data(), &error)) ==
             FrameRead::kFrame)
        ++frames;
      // The loop also stops at a normal end, so this makes sure that a cut or damaged stream is
      // not taken for a finished one.
      EXPECT_EQ(status, FrameRead::kError) << c.message;
    }
    EXPECT_NE(error.find(c.message), std::string::npos)
        << "expected \"" << c.message << "\", got \"" << error << "\"";
  }
}

}  // namespace
}  // namespace rerezez::tool
