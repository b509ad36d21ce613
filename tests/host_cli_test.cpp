// The rerezez-host command line, run in-process on the shipped DLL: what describe prints, raw
// frames through run compared with the kernels built here, the demo's files, and the errors.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli.h"
#include "kernels/paths.h"
#include "tests/expected_descriptor.h"
#include "tests/fixtures/host/shipped_dll.h"
#include "tests/support.h"

namespace rerezez::host {
namespace {

namespace fs = std::filesystem;

// What one run of the command line gave: its exit status and the full text of its two streams. In
// the cases below the status is 0 for success, 1 where a file, the DLL or a frame fails, and 2
// where the command line itself is wrong.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs one command with fresh string streams, so a test sees only that command's output. The list
// starts at the command word, without a program name, and an empty list stands for a call with no
// arguments.
Outcome Host(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunHostCommand(args, out, err);
  return {status, out.str(), err.str()};
}

// Reads in binary, so that no sample byte is taken for a line end. A file that cannot be opened
// gives an empty string, which then fails the comparison with the expected bytes.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the host
// finds the whole file when it opens it. An existing file is replaced, and a count of 0 leaves an
// empty one.
void WriteAll(const fs::path& path, const void* data, size_t bytes) {
  std::ofstream(path, std::ios::binary)
      .write(static_cast<const char*>(data), std::streamsize(bytes));
}

// What the host must write for one frame: the spare buffer starts as a copy of the picture.
std::vector<int16_t> Filtered(const std::vector<int16_t>& picture, int tap, int mmx, int32_t top,
                              int32_t bottom, int32_t width, int32_t height, int32_t stride) {
  std::vector<int16_t> out = picture;
  // The kernel returns 0 when it accepts the settings. A fatal ASSERT cannot stand here, because
  // this function returns a value.
  EXPECT_EQ(
      SmoothOnPath(rerezez::Path::Plain, tap, mmx == 1, reinterpret_cast<PixelYC*>(out.data()),
                   reinterpret_cast<const PixelYC*>(picture.data()), height, top, bottom, stride,
                   width),
      0);
  return out;
}

// Gives each test a directory of its own, so that equal names such as out.raw never meet between
// tests. Inside the tests Path is the method below, which hides the type rerezez::Path.
class HostCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/rerezez-host-test-XXXXXX";
    // A fatal failure in SetUp skips the test body, so no test goes on with an empty dir_.
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& file) const { return (dir_ / file).string(); }

  fs::path dir_;
};

TEST_F(HostCommandLine, DescribeListsTheFilterWithItsLabelsInUtf8) {
  const Outcome o = Host({"describe", ShippedDllPath()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  using namespace rerezez::testing;
  // The listing is compared whole, so an extra line or another order fails too. The first track of
  // the table gives the line: track bar "tap": 0 to 6, default 0, indented by two spaces.
  std::string listing = "module: rerezez.auf\nfilter: " + std::string(kExpectedName) + "\n";
  for (const ExpectedTrack& t : kExpectedTracks)
    listing += "  track bar \"" + std::string(t.utf8) + "\": " + std::to_string(t.minimum) +
               " to " + std::to_string(t.maximum) + ", default " + std::to_string(t.defaultValue) +
               "\n";
  for (const ExpectedCheck& c : kExpectedChecks)
    listing += "  check box \"" + std::string(c.label) + "\": default " +
               (c.defaultValue ? "on" : "off") + "\n";
  EXPECT_EQ(o.out, listing + "information: " + kExpectedInformation + "\n");
}

// Frames of a 5x7 picture stored in lines of 9 pixels, through run with several settings.
TEST_F(HostCommandLine, RunFiltersEveryFrameLikeTheKernels) {
  // A pixel is three 16-bit samples, 6 bytes, so a frame takes 6 * 9 * 7 = 378 bytes and the input
  // file 1134. The 4 pixels beyond the width in each line are stored and compared as well.
  constexpr int32_t kWidth = 5, kHeight = 7, kStride = 9, kFrames = 3;
  std::mt19937 rng(5);
  // The frames are kept beside the file's bytes because the expected output of each case is
  // computed from them again.
  std::vector<std::vector<int16_t>> frames;
  std::string input;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(rerezez::testing::RandomSamples(rng, 3 * kStride * kHeight));
    input.append(reinterpret_cast<const char*>(frames.back().data()), 6 * kStride * kHeight);
  }
  WriteAll(Path("in.raw"), input.data(), input.size());

  // The options as text and the values they must come to. The two are paired by hand, and an
  // option left out must match the descriptor's default.
  struct Settings {
    std::vector<std::string> options;
    int tap, top, bottom, mmx;
  };
  const Settings cases[] = {
      {{}, 0, 0, 0, 1},  // the descriptor's defaults
      {{"--tap", "3", "--top", "1", "--bottom", "2", "--mmx", "0"}, 3, 1, 2, 0},
      {{"--mmx", "1", "--tap", "6", "--bottom", "64"}, 6, 0, 64, 1},
      {{"--tap", "1", "--top", "-3"}, 1, -3, 0, 1},
  };
  for (const Settings& s : cases) {
    std::vector<std::string> args = {"run",  ShippedDllPath(), "--size", "5x7:9",
                                     "--in", Path("in.raw"),   "--out",  Path("out.raw")};
    args.insert(args.end(), s.options.begin(), s.options.end());
    const Outcome o = Host(args);
    SCOPED_TRACE("tap " + std::to_string(s.tap) + " mmx " + std::to_string(s.mmx));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("3 of 3 frames filtered"), std::string::npos) << o.out;
    std::string expected;
    for (const auto& frame : frames) {
      const auto out = Filtered(frame, s.tap, s.mmx, s.top, s.bottom, kWidth, kHeight, kStride);
      expected.append(reinterpret_cast<const char*>(out.data()), 6 * kStride * kHeight);
    }
    // EXPECT_TRUE on the comparison keeps a failure from printing raw samples into the log.
    EXPECT_TRUE(ReadAll(Path("out.raw")) == expected) << "output differs from the kernels";
  }
}

// A control value the editor would never send is passed on, and the refusal reported per frame.
TEST_F(HostCommandLine, RunReportsRefusedFramesAndPassesThemOnUnfiltered) {
  // 4x4 pixels of three samples are 48 values, the 96 bytes appended for each of the two frames.
  const std::vector<int16_t> frame(3 * 4 * 4, 1000);
  std::string input;
  for (int i = 0; i < 2; ++i) input.append(reinterpret_cast<const char*>(frame.data()), 96);
  WriteAll(Path("in.raw"), input.data(), input.size());
  // 7 is one above the last tap and 2 is neither state of the box. Each is tried alone, with the
  // other controls at their defaults.
  for (const auto& option : std::vector<std::vector<std::string>>{{"--tap", "7"}, {"--mmx", "2"}}) {
    std::vector<std::string> args = {"run",  ShippedDllPath(), "--size", "4x4",
                                     "--in", Path("in.raw"),   "--out",  Path("out.raw")};
    args.insert(args.end(), option.begin(), option.end());
    const Outcome o = Host(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("warning: " + option[0] + " " + option[1]), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("frame 1 of 2 refused"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("frame 2 of 2 refused"), std::string::npos) << o.err;
    EXPECT_TRUE(ReadAll(Path("out.raw")) == input);
  }
}

TEST_F(HostCommandLine, ReportsBadInputAndOptionsWithANonzeroStatus) {
  const std::string dll = ShippedDllPath();
  // Exactly one 4x3 frame, 72 bytes. cut.raw has 67 of them, so its only frame is incomplete.
  const std::vector<char> frame(6 * 4 * 3, 0);
  WriteAll(Path("good.raw"), frame.data(), frame.size());
  WriteAll(Path("cut.raw"), frame.data(), frame.size() - 5);
  WriteAll(Path("empty.raw"), frame.data(), 0);
  WriteAll(Path("short.auf"), "MZ", 2);
  const std::string good = Path("good.raw"), out = Path("out.raw");

  // The error is a fragment that must occur somewhere in the message, so the rest of the wording
  // may change freely.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* error;
  };
  // Each case has one thing wrong, so the message can be tied to it. A size of 100000x100000 is
  // 10^10 pixels, above 2^31 - 1 before samples are even counted.
  const Case cases[] = {
      {{"run", dll, "--size", "4x3", "--in", Path("cut.raw"), "--out", out}, 1, "cut short"},
      {{"run", dll, "--size", "4x3", "--in", Path("empty.raw"), "--out", out}, 1, "no frame"},
      {{"run", dll, "--size", "4x3", "--in", Path("missing.raw"), "--out", out}, 1, "cannot open"},
      {{"run", dll, "--size", "4x3", "--in", good, "--out", Path("no/such/dir/out.raw")},
       1,
       "cannot create"},
      {{"run", Path("missing.auf"), "--size", "4x3", "--in", good, "--out", out}, 1, "cannot open"},
      {{"run", dll, "--size", "4x3", "--in", dir_.string(), "--out", out}, 1, "not a file"},
      {{"run", dll, "--size", "4x3", "--in", good, "--out", good}, 1, "names the input file"},
      {{"describe", Path("short.auf")}, 1, "too short"},
      {{"describe", dir_.string()}, 1, "not a file"},
      {{"run", dll, "--size", "4x", "--in", good, "--out", out}, 2, "bad size"},
      {{"run", dll, "--size", "x3", "--in", good, "--out", out}, 2, "bad size"},
      {{"run", dll, "--size", "0x3", "--in", good, "--out", out}, 2, "bad size"},
      {{"run", dll, "--size", "4x3:2", "--in", good, "--out", out}, 2, "smaller than the width"},
      {{"run", dll, "--size", "4x3:", "--in", good, "--out", out}, 2, "bad size"},
      {{"run", dll, "--size", "4x3:4z", "--in", good, "--out", out}, 2, "bad size"},
      {{"run", dll, "--size", "4*3", "--in", good, "--out", out}, 2, "bad size"},
      {{"run", dll, "--size", "-4x3", "--in", good, "--out", out}, 2, "bad size"},
      {{"run", dll, "--size", "100000x100000", "--in", good, "--out", out}, 2, "2^31 - 1"},
      {{"run", dll, "--size", "4x3", "--in", good, "--out", out, "--tpa", "1"},
       2,
       "unknown option"},
      {{"run", dll, "--size", "4x3", "--in", good, "--out", out, "--tap"}, 2, "needs a value"},
      {{"run", dll, "--size", "4x3", "--in", good, "--out", out, "--tap", "three"}, 2, "bad value"},
      {{"run", dll, "--size", "4x3", "--in", good, "--out", out, "--top", "1.5"}, 2, "bad value"},
      {{"run", dll, "--size", "4x3", "--in", good}, 2, "needs --out"},
      {{"run"}, 2, "needs a DLL"},
      {{"describe"}, 2, "exactly one DLL"},
      {{"convert", dll}, 2, "unknown command"},
      {{}, 2, "no command"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    const Outcome o = Host(c.args);
    EXPECT_EQ(o.status, c.status) << line << "\n" << o.err;
    EXPECT_NE(o.err.find(c.error), std::string::npos) << line << "\n" << o.err;
    // rfind from position 0 can match only at the very start, so this checks that the message
    // begins with the program's name.
    EXPECT_EQ(o.err.rfind("rerezez-host: ", 0), 0u) << line << "\n" << o.err;
  }
  // One case names good.raw as output too. Opening it for writing would cut it to 0 bytes, so its
  // 72 bytes show that the refusal came first.
  EXPECT_EQ(fs::file_size(good), frame.size()) << "the input was overwritten";
}

TEST_F(HostCommandLine, DemoWritesTheFrameBeforeAndAfterAsPictures) {
  // The demo directory does not exist yet; the command has to create it.
  const Outcome o = Host({"demo", ShippedDllPath(), Path("demo")});
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* file : {"before.png", "after.png"})
    EXPECT_NE(o.out.find(Path("demo/") + file), std::string::npos) << file << " not named";
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("demo")), fs::directory_iterator()), 2)
      << "only the pictures it names";

  // An 8-bit grey PNG of the frame's size (the native tool tests read the writer's files back).
  const std::string signature = "\x89PNG\r\n\x1a\n";
  // The length is given because the literal holds NUL bytes, and a string built without it would
  // end at the first. The 18 must follow any change to the literal.
  const std::string header = std::string("\0\0\0\x0dIHDR\0\0\x02\x80\0\0\x01\x68\x08\0", 18);
  const std::string before = ReadAll(Path("demo/before.png"));
  const std::string after = ReadAll(Path("demo/after.png"));
  for (const std::string* png : {&before, &after}) {
    EXPECT_EQ(png->substr(0, signature.size()), signature);
    EXPECT_EQ(png->substr(signature.size(), header.size()), header);
  }
  // Combing shows: filtering changed the frame.
  EXPECT_NE(before, after);
}

}  // namespace
}  // namespace rerezez::host
