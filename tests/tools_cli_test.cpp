// The rerezez program as a user runs it: files and pipes, exit statuses and messages, a stream
// made by ffmpeg, and the demo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "controls/controls.h"
#include "kernels/environment.h"
#include "tools/png_io.h"
#include "tools/y4m.h"

extern char** environ;

namespace rerezez::tool {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string err;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test works in a folder of its own, named after the process so that two test runs at
// once stay apart, and removed afterwards.
class ToolCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) /
           ("rerezez-cli-" + std::to_string(getpid()) + "-" + test->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Folder() const { return dir_; }

 private:
  fs::path dir_;
};

// Runs a program without a shell, standard input and output from and to files when given.
Outcome Spawn(const std::vector<std::string>& argv, const fs::path& in = {},
              const fs::path& out = {}, const fs::path& errFile = {}, bool append = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string inPath = in.empty() ? "/dev/null" : in.string();
  const std::string outPath = out.empty() ? "/dev/null" : out.string();
  const std::string errPath = errFile.empty() ? outPath + ".stderr" : errFile.string();
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                   O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  Outcome run;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.err = ReadText(errPath);
  return run;
}

Outcome Tool(std::vector<std::string> args, const fs::path& in = {}, const fs::path& out = {}) {
  args.insert(args.begin(), REREZEZ_TOOL);
  return Spawn(args, in, out);
}

bool HaveFfmpeg() {
  return Spawn({"ffmpeg", "-version"}).status == 0;
}

// The frames of a stream, each filtered in-process as the tool filters it.
std::string FilterInProcess(const std::string& stream, const FilterSettings& settings) {
  std::FILE* in = fmemopen(const_cast<char*>(stream.data()), stream.size(), "rb");
  Y4mHeader h;
  EXPECT_EQ(ReadY4mHeader(in, &h), "");
  std::string out = h.line + "\n", line, error;
  std::vector<uint8_t> data(h.format.frameBytes);
  WorkBuffers buffers;
  for (int64_t n = 1;
       ReadY4mFrame(in, h.format, n, &line, data.data(), &error) == FrameRead::kFrame; ++n) {
    EXPECT_TRUE(FilterFrame(h.format, settings, data.data(), &buffers));
    out += line + "\n" + std::string(data.begin(), data.end());
  }
  EXPECT_EQ(error, "");
  std::fclose(in);
  return out;
}

// The frames of a YUV4MPEG2 stream, read as the tool reads them, up to the first fault.
int64_t FrameCount(const std::string& stream) {
  std::FILE* in = fmemopen(const_cast<char*>(stream.data()), stream.size(), "rb");
  Y4mHeader h;
  int64_t n = 0;
  if (ReadY4mHeader(in, &h).empty()) {
    std::string line, error;
    std::vector<uint8_t> data(h.format.frameBytes);
    while (ReadY4mFrame(in, h.format, n + 1, &line, data.data(), &error) == FrameRead::kFrame) ++n;
  }
  std::fclose(in);
  return n;
}

TEST_F(ToolCli, HelpExplainsEveryOption) {
  const fs::path dir = Folder();
  const Outcome run = Tool({"--help"}, {}, dir / "help.txt");
  EXPECT_EQ(run.status, 0);
  const std::string help = ReadText(dir / "help.txt");
  for (const char* option :
       {"--tap", "--top", "--bottom", "--no-mmx", "--threads", "--quiet", "demo"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST_F(ToolCli, BadOptionsExitWithStatus2AndOneLine) {
  const fs::path dir = Folder();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--tap", "7", "a", "b"},
                                               {"--top=65", "a", "b"},
                                               {"--threads", "0", "a", "b"},
                                               {"--bogus", "a", "b"},
                                               {"a"}}) {
    const Outcome run = Tool(args, {}, dir / "out");
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("rerezez: ", 0), 0u) << run.err;
  }
}

TEST_F(ToolCli, BadInputsAreNamedAndExitWithStatus1) {
  const fs::path dir = Folder();
  const std::string header = "YUV4MPEG2 W4 H2 F25:1 C420jpeg\n";
  const std::string frame = "FRAME\n" + std::string(12, '\x40');
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"truncated.y4m", "YUV4MPEG2 W4 H2", "truncated header"},
      {"chroma.y4m", "YUV4MPEG2 W4 H2 C420foo\n", "unsupported colour format C420foo (supported:"},
      {"short.y4m", header + frame + "FRAME\n" + std::string(7, '\x40'),
       "frame 2 is truncated: 7 of 12 bytes"},
      {"absurd.y4m", "YUV4MPEG2 W4000000000 H4000000000\n",
       "picture size 4000000000x4000000000 is too large"},
      {"fake.png", "\x89PNX\r\n\x1a\n and more", "not a PNG picture"},
      {"text.txt", "hello", "not a YUV4MPEG2 stream or a PNG picture"},
      {"empty.y4m", "", "the input is empty"},
  };
  for (const Case& c : cases) {
    WriteText(dir / c.name, c.bytes);
    const Outcome run = Tool({(dir / c.name).string(), (dir / "out").string()});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find((dir / c.name).string() + ": " + c.message), std::string::npos)
        << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The frames before the short one are all written, and the status still says it failed.
  EXPECT_EQ(ReadText(dir / "out"), header + frame);
  const Outcome missing = Tool({(dir / "none.y4m").string(), (dir / "out").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.y4m: cannot open"), std::string::npos) << missing.err;
}

TEST_F(ToolCli, OutputFailuresAreReported) {
  const fs::path dir = Folder();
  const std::string stream = "YUV4MPEG2 W4 H2 C444\nFRAME\n" + std::string(24, 'a');
  WriteText(dir / "in.y4m", stream);
  Outcome run = Tool({(dir / "in.y4m").string(), (dir / "no" / "such" / "out.y4m").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot create"), std::string::npos) << run.err;
  run = Tool({(dir / "in.y4m").string(), "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("/dev/full: write failed"), std::string::npos) << run.err;
  // The input as the output, by its path or as standard output (`rerezez in.y4m - >> in.y4m`).
  for (const bool asStandardOutput : {false, true}) {
    run = asStandardOutput ? Spawn({REREZEZ_TOOL, (dir / "in.y4m").string(), "-"}, {},
                                   dir / "in.y4m", dir / "err", true)
                           : Tool({(dir / "in.y4m").string(), (dir / "in.y4m").string()});
    EXPECT_EQ(run.status, 2) << asStandardOutput;
    EXPECT_NE(run.err.find("is also the output"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(dir / "in.y4m"), stream);
  }
}

// Runs the tool with REREZEZ_CPU set to `value` (unset for nullptr), as it was afterwards.
Outcome ToolWithRowsCap(const char* value, std::vector<std::string> args, const fs::path& in = {},
                        const fs::path& out = {}) {
  const char* was = std::getenv(kRowsCapVariable);
  const std::string before = was ? was : "";
  value ? setenv(kRowsCapVariable, value, 1) : unsetenv(kRowsCapVariable);
  const Outcome run = Tool(std::move(args), in, out);
  was ? setenv(kRowsCapVariable, before.c_str(), 1) : unsetenv(kRowsCapVariable);
  return run;
}

TEST_F(ToolCli, VersionNamesTheRowsAndRowsCapLowersThemOrIsRefused) {
  const fs::path dir = Folder();
  const std::string widest = PathName(WidestPath());
  const Outcome plain = ToolWithRowsCap(nullptr, {"--version"}, {}, dir / "version");
  EXPECT_EQ(plain.status, 0) << plain.err;
  const std::string version = ReadText(dir / "version");
  EXPECT_EQ(version.rfind("rerezez 1.", 0), 0u) << version;
  EXPECT_NE(version.find("\nrows: " + widest + " ("), std::string::npos) << version;
  // The rows line is the dispatch's choice: a cap it ignored would leave the widest rows there.
  for (const Path path : kPaths) {
    if (path > WidestPath()) break;
    const Outcome lowered = ToolWithRowsCap(PathName(path), {"--version"}, {}, dir / "version");
    EXPECT_EQ(lowered.status, 0) << lowered.err;
    EXPECT_NE(ReadText(dir / "version").find("\nrows: " + std::string(PathName(path)) + " ("),
              std::string::npos)
        << PathName(path);
  }

  // Every name the processor has gives the same pictures; a value the tool cannot follow is
  // refused in one line, before anything is read or written.
  std::string stream = "YUV4MPEG2 W40 H30 C444\n";
  for (int f = 0; f < 2; ++f) {
    stream += "FRAME\n";
    for (int i = 0; i < 40 * 30 * 3; ++i) stream += static_cast<char>((i * 37 + f * 101) % 256);
  }
  WriteText(dir / "in.y4m", stream);
  ASSERT_EQ(Tool({"--tap", "6", (dir / "in.y4m").string(), (dir / "want.y4m").string()}).status, 0);
  for (const Path path : kPaths) {
    if (!PathAvailable(path)) continue;
    const Outcome run = ToolWithRowsCap(
        PathName(path), {"--tap", "6", (dir / "in.y4m").string(), (dir / "out.y4m").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadText(dir / "out.y4m") == ReadText(dir / "want.y4m")) << PathName(path);
  }
  std::vector<std::pair<const char*, const char*>> refused = {
      {"avx3", "REREZEZ_CPU=avx3: no such rows"}, {"AVX2", "REREZEZ_CPU=AVX2: no such rows"}};
  if (widest != PathName(kPaths.back()))
    refused.push_back({PathName(kPaths.back()), "this processor lacks them; it has"});
  for (const auto& [value, message] : refused) {
    fs::remove(dir / "out.y4m");
    const Outcome run =
        ToolWithRowsCap(value, {(dir / "in.y4m").string(), (dir / "out.y4m").string()});
    EXPECT_EQ(run.status, 2) << value;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.y4m")) << value;
  }
}

TEST_F(ToolCli, PipesAndFullBandsPassStreamsThroughBitForBit) {
  const fs::path dir = Folder();
  // 4:2:0 10-bit, 100 lines: bands of 64 and 64 cover it.
  std::string stream = "YUV4MPEG2 W6 H100 F50:1 It A1:1 C420p10 XCOLORRANGE=FULL\n";
  for (int f = 0; f < 3; ++f) {
    stream += "FRAME Xn=" + std::to_string(f) + "\n";
    for (int i = 0; i < 6 * 100 * 3 / 2; ++i) {
      const int v = (i * 37 + f * 101) % 1024;
      stream += static_cast<char>(v & 255);
      stream += static_cast<char>(v >> 8);
    }
  }
  WriteText(dir / "in.y4m", stream);
  const Outcome run = Tool({"--tap", "6", "--top", "64", "--bottom", "64", "-", "-"},
                           dir / "in.y4m", dir / "out.y4m");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ReadText(dir / "out.y4m") == stream);
}

TEST_F(ToolCli, PngPicturesAreFilteredAsInProcessAndPassThroughWithFullBands) {
  const fs::path dir = Folder();
  PngPicture in = NewPngPicture(21, 60, 16, 4);
  for (size_t i = 0; i < in.pixels.size(); ++i)
    in.pixels[i] = static_cast<uint8_t>(i * 7 + (i / 168) * 90);
  std::vector<uint8_t> file;
  ASSERT_EQ(WritePng(in, &file), "");
  WriteText(dir / "in.png", std::string(file.begin(), file.end()));

  ASSERT_EQ(Tool({"--top", "64", (dir / "in.png").string(), (dir / "same.png").string()}).status,
            0);
  PngPicture out;
  const std::string same = ReadText(dir / "same.png");
  ASSERT_EQ(ReadPng(reinterpret_cast<const uint8_t*>(same.data()), same.size(), &out), "");
  EXPECT_EQ(out.pixels, in.pixels);

  ASSERT_EQ(
      Tool({"--tap", "5", "--no-mmx", (dir / "in.png").string(), (dir / "f.png").string()}).status,
      0);
  const std::string filtered = ReadText(dir / "f.png");
  ASSERT_EQ(ReadPng(reinterpret_cast<const uint8_t*>(filtered.data()), filtered.size(), &out), "");
  PngPicture expected = in;
  WorkBuffers buffers;
  ASSERT_TRUE(
      FilterFrame(expected.format, {SelectKernel(5, 0), 0, 0}, expected.pixels.data(), &buffers));
  EXPECT_EQ(out.pixels, expected.pixels);
  EXPECT_NE(out.pixels, in.pixels);
}

// Pictures and streams from another encoder (ffmpeg), in every layout: the 16 lines of each lie
// in the bands, so what comes out is what went in.
TEST_F(ToolCli, FixturesPassThroughWithFullBands) {
  const fs::path dir = Folder();
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(TOOL_FIXTURES)) {
    const fs::path in = entry.path();
    const fs::path out = dir / in.filename();
    const Outcome run = Tool({"--tap", "6", "--top", "16", in.string(), out.string()});
    ASSERT_EQ(run.status, 0) << in << ": " << run.err;
    const std::string input = ReadText(in), output = ReadText(out);
    if (in.extension() == ".y4m") {
      EXPECT_TRUE(output == input) << in;
    } else {
      PngPicture a, b;
      ASSERT_EQ(ReadPng(reinterpret_cast<const uint8_t*>(input.data()), input.size(), &a), "");
      ASSERT_EQ(ReadPng(reinterpret_cast<const uint8_t*>(output.data()), output.size(), &b), "");
      EXPECT_EQ(a.channels, b.channels) << in;
      EXPECT_EQ(a.format.depth, b.format.depth) << in;
      EXPECT_TRUE(a.pixels == b.pixels) << in;
    }
    ++checked;
  }
  EXPECT_GE(checked, 19);
}

TEST_F(ToolCli, FfmpegStreamsComeOutAsTheKernelsMakeThemInFrameOrder) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  const fs::path dir = Folder();
  struct Case {
    const char* pixelFormat;
    const char* extra;  // ffmpeg options before the output
  };
  const Case cases[] = {
      {"yuv420p", "-vf setfield=tff"}, {"yuv422p10le", ""}, {"yuv444p12le", ""}, {"gray16le", ""}};
  for (const Case& c : cases) {
    const fs::path in = dir / (std::string(c.pixelFormat) + ".y4m");
    std::vector<std::string> make = {
        "ffmpeg",   "-v",         "error", "-y",
        "-f",       "lavfi",      "-i",    "testsrc2=size=176x144:rate=25:duration=0.64",
        "-pix_fmt", c.pixelFormat};
    std::istringstream extra(c.extra);
    for (std::string word; extra >> word;) make.push_back(word);
    make.insert(make.end(), {"-strict", "-1", "-f", "yuv4mpegpipe", in.string()});
    ASSERT_EQ(Spawn(make, {}, dir / "ffmpeg.log").status, 0) << ReadText(dir / "ffmpeg.log.stderr");
    const std::string stream = ReadText(in);
    ASSERT_EQ(FrameCount(stream), 16) << "0.64 s at 25 frames per second";

    const fs::path out = dir / (std::string(c.pixelFormat) + "-out.y4m");
    const Outcome run =
        Tool({"--tap", "3", "--top", "5", "--threads", "3", in.string(), out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string filtered = ReadText(out);
    EXPECT_EQ(FrameCount(filtered), 16) << c.pixelFormat;
    EXPECT_TRUE(filtered == FilterInProcess(stream, {SelectKernel(3, 1), 5, 0})) << c.pixelFormat;
    EXPECT_EQ(filtered.substr(0, filtered.find('\n')), stream.substr(0, stream.find('\n')));

    const fs::path single = dir / "single.y4m";
    ASSERT_EQ(
        Tool({"--tap", "3", "--top", "5", "--threads", "1", in.string(), single.string()}).status,
        0);
    EXPECT_TRUE(ReadText(single) == filtered) << c.pixelFormat;
    // ffmpeg takes the output back.
    EXPECT_EQ(Spawn({"ffmpeg", "-v", "error", "-i", out.string(), "-f", "null", "-"}, {},
                    dir / "check.log")
                  .status,
              0)
        << ReadText(dir / "check.log.stderr");
  }
}

TEST_F(ToolCli, DemoWritesEveryFilterLength) {
  const fs::path dir = Folder() / "demo";
  const Outcome run = Tool({"demo", dir.string()}, {}, dir.parent_path() / "report.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = ReadText(dir.parent_path() / "report.txt");
  for (int taps = 3; taps <= 15; taps += 2) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d-taps.png", taps);
    for (const char* kind : {"filtered-", "compare-"}) {
      const std::string file = std::string(kind) + name;
      EXPECT_TRUE(fs::exists(dir / file)) << file;
      EXPECT_NE(report.find(" " + file), std::string::npos) << file;
    }
  }
  EXPECT_TRUE(fs::exists(dir / "source.png"));
  EXPECT_NE(report.find(" in " + dir.string() + ";"), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '%'), 7) << report;
}

}  // namespace
}  // namespace rerezez::tool
