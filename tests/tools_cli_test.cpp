// The rerezez program as a user runs it: files and pipes, exit statuses and messages, a stream
// made by ffmpeg, and the demo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Handed to posix_spawnp, so a child sees this process's environment as it stands at that moment,
// including what ToolWithRowsCap has just set.
extern char** environ;

namespace rerezez::tool {
namespace {

namespace fs = std::filesystem;

// The status stays -1 when the program could not be started at all, which no exit status or signal
// can produce.
struct Outcome {
  int status = -1;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a test that must tell a missing file
// from an empty one has to ask fs::exists.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and a
// program started next sees all of it.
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
    // A run that ended before TearDown may have left a folder of the same name; its files must not
    // pass for output of this test.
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
  // Standard error beside the output, or in a file of this process's own (not beside /dev/null,
  // which every test run on the machine would share).
  const std::string errPath =
      !errFile.empty() ? errFile.string()
      : !out.empty()   ? outPath + ".stderr"
                       : ::testing::TempDir() + "rerezez-" + std::to_string(getpid()) + ".stderr";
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
  if (errFile.empty() && out.empty()) fs::remove(errPath);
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
  std::string out = ProgressiveHeader(h.line) + "\n", line, error;
  std::vector<uint8_t> data(h.format.frameBytes);
  WorkBuffers buffers;
  for (int64_t n = 1;
       ReadY4mFrame(in, h.format, n, &line, data.data(), &error) == FrameRead::kFrame; ++n) {
    EXPECT_TRUE(FilterFrame(h.format, settings, data.data(), &buffers));
    out += ProgressiveFrameLine(line) + "\n" + std::string(data.begin(), data.end());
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
  // The first list spells out its type because the element type cannot be deduced from the bare
  // braces of the others. Tap 7 and 65 lines are each one past values that other tests here pass
  // successfully, 6 and 64; the last case has no output path.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--tap", "7", "a", "b"},
                                               {"--top=65", "a", "b"},
                                               {"--threads", "0", "a", "b"},
                                               {"--bogus", "a", "b"},
                                               {"a"}}) {
    const Outcome run = Tool(args, {}, dir / "out");
    // An input that cannot be opened gives status 1, so 2 shows that the options were judged
    // before the files.
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Searching backwards from position 0 can only match at the very start, so this asks for a
    // prefix.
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
  // On standard output the frames before the short one are all written, and the status still
  // says it failed.
  const Outcome piped = Tool({"-", "-"}, dir / "short.y4m", dir / "piped.y4m");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(ReadText(dir / "piped.y4m"), "YUV4MPEG2 W4 H2 F25:1 C420jpeg Ip\n" + frame);
  const Outcome missing = Tool({(dir / "none.y4m").string(), (dir / "out").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.y4m: cannot open"), std::string::npos) << missing.err;
}

TEST_F(ToolCli, OutputFailuresAreReported) {
  const fs::path dir = Folder();
  // 4x2 in 4:4:4 is 8 samples in each of three planes, 24 bytes.
  const std::string stream = "YUV4MPEG2 W4 H2 C444\nFRAME\n" + std::string(24, 'a');
  WriteText(dir / "in.y4m", stream);
  // The folder no/such does not exist, so creating the output fails.
  Outcome run = Tool({(dir / "in.y4m").string(), (dir / "no" / "such" / "out.y4m").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot create"), std::string::npos) << run.err;
  // /dev/full can be opened, but every write to it fails as on a full disk, so this reaches the
  // write error and not the failure to create.
  run = Tool({(dir / "in.y4m").string(), "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("/dev/full: write failed"), std::string::npos) << run.err;
  // The input as the output, by its path or as standard output (`rerezez in.y4m - >> in.y4m`).
  for (const bool asStandardOutput : {false, true}) {
    // The output is opened for appending here, since truncating it would empty the input before
    // the tool could compare the two.
    run = asStandardOutput ? Spawn({REREZEZ_TOOL, (dir / "in.y4m").string(), "-"}, {},
                                   dir / "in.y4m", dir / "err", true)
                           : Tool({(dir / "in.y4m").string(), (dir / "in.y4m").string()});
    EXPECT_EQ(run.status, 2) << asStandardOutput;
    EXPECT_NE(run.err.find("is also the output"), std::string::npos) << run.err;
    // The input must survive the refusal: opening it as an output first would already have
    // destroyed it.
    EXPECT_EQ(ReadText(dir / "in.y4m"), stream);
  }
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Stream444(int32_t width, int32_t height, int frames) {
  std::string stream =
      "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 It C444\n";
  for (int f = 0; f < frames; ++f) {
    stream += "FRAME\n";
    for (int32_t i = 0; i < width * height * 3; ++i)
      stream += static_cast<char>((i * 37 + f * 101) % 256);
  }
  return stream;
}

std::string PngFile(int32_t width, int32_t height, int32_t depth, int32_t channels) {
  PngPicture p = NewPngPicture(width, height, depth, channels);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i * 7 + i / 50);
  std::vector<uint8_t> file;
  EXPECT_EQ(WritePng(p, &file), "");
  return std::string(file.begin(), file.end());
}

// A run that fails, however it fails, leaves the file it was to replace as it was, and no
// temporary file beside it.
TEST_F(ToolCli, FailedRunsLeaveTheOldOutputAndNoTemporaryFile) {
  const fs::path dir = Folder();
  const std::string stream = Stream444(64, 64, 3);
  std::string png = PngFile(40, 30, 8, 3);
  std::string badPng = png;
  badPng[badPng.size() / 2] ^= 0x5a;  // inside the picture data: its check sum fails
  struct Case {
    const char* name;
    std::string input;
    const char* output;
    // Run through sh before the tool (its arguments follow as "$@"), or "" for none.
    const char* shell;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"truncated stream", stream.substr(0, stream.size() - 100), "out.y4m", "", 1,
       "frame 3 is truncated"},
      {"stream with a bad frame line",
       stream.substr(0, stream.rfind("FRAME")) + "FRAMX" + stream.substr(stream.rfind("FRAME") + 5),
       "out.y4m", "", 1, "frame 3: expected a FRAME header"},
      {"corrupt picture", badPng, "out.png", "", 1, "bad PNG"},
      {"truncated picture", png.substr(0, png.size() / 2), "out.png", "", 1, "bad PNG"},
      // A file size limit (a full disk as the tool sees it): the write fails, or the signal
      // the limit sends kills the tool.
      {"write refused", stream, "out.y4m", "trap '' XFSZ; ulimit -f 8; exec \"$@\"", 1,
       "out.y4m: write failed: File too large"},
      {"picture's write refused", PngFile(300, 300, 16, 4), "out.png",
       "trap '' XFSZ; ulimit -f 8; exec \"$@\"", 1, "out.png: write failed: File too large"},
      {"killed by the size limit", stream, "out.y4m", "ulimit -f 8; exec \"$@\"", 128 + SIGXFSZ,
       ""},
  };
  for (const Case& c : cases) {
    WriteText(dir / "in", c.input);
    WriteText(dir / c.output, "the old output");
    std::vector<std::string> args = {REREZEZ_TOOL, (dir / "in").string(),
                                     (dir / c.output).string()};
    if (*c.shell) args.insert(args.begin(), {"sh", "-c", c.shell, "sh"});
    const Outcome run = Spawn(args, {}, {}, dir / "err");
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_TRUE(ReadText(dir / c.output) == "the old output") << c.name;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"err", "in", c.output})) << c.name;
    fs::remove(dir / c.output);
  }
}

// SIGINT or SIGTERM in the middle of a stream: the tool dies of the signal, as a killed program
// does, and takes its temporary file with it.
TEST_F(ToolCli, SignalsMidStreamLeaveTheOldOutputAndNoTemporaryFile) {
  const fs::path dir = Folder();
  const std::string stream = Stream444(64, 64, 3);
  for (const int signal : {SIGTERM, SIGINT}) {
    fs::remove(dir / "in.y4m");
    ASSERT_EQ(mkfifo((dir / "in.y4m").c_str(), 0600), 0);
    WriteText(dir / "out.y4m", "the old output");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string tool = REREZEZ_TOOL, in = (dir / "in.y4m").string(),
                      out = (dir / "out.y4m").string();
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(in.c_str()),
                    const_cast<char*>(out.c_str()), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The header and a frame and a half, then the input stalls with the tool inside it.
    const int fifo = open(in.c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    const size_t part = stream.size() / 2;
    ASSERT_EQ(write(fifo, stream.data(), part), static_cast<ssize_t>(part));
    // The tool has its temporary file once it has read the header.
    bool started = false;
    for (int i = 0; i < 2000 && !started; ++i) {
      started = Entries(dir).size() > 3;
      if (!started) usleep(10000);
    }
    EXPECT_TRUE(started) << "no temporary file appeared";
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fifo);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(ReadText(dir / "out.y4m") == "the old output") << signal;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"err", "in.y4m", "out.y4m"})) << signal;
  }
}

// A finished output has the mode a new file would have, or the one of the file it replaced,
// and an output that is a link fills the file it links to.
TEST_F(ToolCli, OutputsKeepTheirModeAndTheirLinks) {
  const fs::path dir = Folder();
  WriteText(dir / "in.y4m", Stream444(8, 8, 1));
  const mode_t mask = umask(027);
  EXPECT_EQ(Tool({(dir / "in.y4m").string(), (dir / "new.y4m").string()}).status, 0);
  umask(mask);
  EXPECT_EQ(fs::status(dir / "new.y4m").permissions(), static_cast<fs::perms>(0640));
  WriteText(dir / "old.y4m", "the old output");
  fs::permissions(dir / "old.y4m", static_cast<fs::perms>(0604));
  EXPECT_EQ(Tool({(dir / "in.y4m").string(), (dir / "old.y4m").string()}).status, 0);
  EXPECT_EQ(fs::status(dir / "old.y4m").permissions(), static_cast<fs::perms>(0604));
  EXPECT_EQ(ReadText(dir / "old.y4m"), ReadText(dir / "new.y4m"));
  fs::create_symlink("old.y4m", dir / "link.y4m");
  WriteText(dir / "old.y4m", "the old output");
  EXPECT_EQ(Tool({(dir / "in.y4m").string(), (dir / "link.y4m").string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.y4m"));
  EXPECT_EQ(ReadText(dir / "old.y4m"), ReadText(dir / "new.y4m"));
}

// An output named for the other format, or a folder, is refused before anything is written.
TEST_F(ToolCli, OutputsNamedForTheOtherFormatAndFoldersAreRefused) {
  const fs::path dir = Folder();
  WriteText(dir / "in.y4m", Stream444(8, 8, 1));
  WriteText(dir / "in.png", PngFile(8, 8, 8, 1));
  fs::create_directory(dir / "folder");
  struct Case {
    const char* input;
    const char* output;
    int status;
    const char* message;  // "" when it is written
  };
  const Case cases[] = {
      {"in.y4m", "out.png", 2, "out.png: the input is a YUV4MPEG2 stream"},
      {"in.y4m", "OUT.Png", 2, "OUT.Png: the input is a YUV4MPEG2 stream"},
      {"in.png", "out.y4m", 2, "out.y4m: the input is a PNG picture"},
      {"in.png", "out.Y4M", 2, "out.Y4M: the input is a PNG picture"},
      {"in.y4m", "folder", 2, "folder: is a folder"},
      {"in.png", "folder", 2, "folder: is a folder"},
      {"folder", "out.y4m", 1, "folder: is a folder"},
      {"in.y4m", "out.yuv", 0, ""},  // other extensions are the user's choice
      {"in.y4m", "out", 0, ""},
      {"in.png", "out.png.bak", 0, ""},
      {"in.y4m", "png", 0, ""},
      {"in.y4m", "out.y4m", 0, ""},
      {"in.png", "out.PNG", 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome run = Tool({(dir / c.input).string(), (dir / c.output).string()});
    EXPECT_EQ(run.status, c.status) << c.input << " " << c.output << ": " << run.err;
    if (*c.message == '\0') {
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(fs::is_regular_file(dir / c.output)) << c.output;
      fs::remove(dir / c.output);
      continue;
    }
    EXPECT_NE(run.err.find((dir / c.message).string()), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Both formats are named: what the input is and what the name says.
    if (c.status == 2 && std::string(c.output) != "folder") {
      EXPECT_NE(run.err.find(std::string(c.input) == "in.png" ? "YUV4MPEG2" : "PNG"),
                std::string::npos)
          << run.err;
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder", "in.png", "in.y4m"})) << c.output;
  }
}

// A picture whose lines alternate, so that every filter changes it, with alpha unlike its
// colours (a ramp down the picture and a pattern across).
PngPicture CombedPicture(int32_t depth, int32_t channels) {
  PngPicture p = NewPngPicture(16, 40, depth, channels);
  const size_t bytes = depth / 8;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 16; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        const bool alpha = c == 1 + 2 * (channels == 4) && channels % 2 == 0;
        const int v = alpha ? (y * 6 + x * 13 + c) % 256 : (y & 1 ? 200 : 40) + x + c;
        uint8_t* at = p.pixels.data() + ((static_cast<size_t>(y) * 16 + x) * channels + c) * bytes;
        at[0] = static_cast<uint8_t>(v);
        if (bytes == 2) at[1] = static_cast<uint8_t>(v ^ 0x5a);
      }
  return p;
}

// Alpha comes out exactly as it went in, in every layout with alpha that the tool reads, while
// the colours around it are filtered.
TEST_F(ToolCli, AlphaIsKeptExactlyInEveryLayoutWithAlpha) {
  const fs::path dir = Folder();
  for (const int32_t depth : {8, 16})
    for (const int32_t channels : {2, 4}) {
      const PngPicture in = CombedPicture(depth, channels);
      std::vector<uint8_t> file;
      ASSERT_EQ(WritePng(in, &file), "");
      WriteText(dir / "in.png", std::string(file.begin(), file.end()));
      ASSERT_EQ(Tool({"--tap", "2", (dir / "in.png").string(), (dir / "out.png").string()}).status,
                0);
      const std::string written = ReadText(dir / "out.png");
      PngPicture out;
      ASSERT_EQ(ReadPng(reinterpret_cast<const uint8_t*>(written.data()), written.size(), &out),
                "");
      ASSERT_EQ(out.pixels.size(), in.pixels.size());
      const size_t bytes = depth / 8, pixel = bytes * channels;
      size_t alphaChanged = 0, colourChanged = 0;
      for (size_t i = 0; i < in.pixels.size(); ++i) {
        const bool alpha = i % pixel / bytes == static_cast<size_t>(channels - 1);
        (alpha ? alphaChanged : colourChanged) += in.pixels[i] != out.pixels[i];
      }
      EXPECT_EQ(alphaChanged, 0u) << depth << " bits, " << channels << " channels";
      EXPECT_GT(colourChanged, 0u) << depth << " bits, " << channels << " channels";
    }
  // 4:4:4 with alpha: the fourth plane.
  const int32_t w = 16, h = 40;
  std::string frame;
  for (int32_t plane = 0; plane < 4; ++plane)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        frame += static_cast<char>(plane == 3 ? (y * 6 + x * 13) % 256 : (y & 1 ? 200 : 40) + x);
  const std::string header = "YUV4MPEG2 W16 H40 F25:1 Ip C444alpha\nFRAME\n";
  WriteText(dir / "in.y4m", header + frame);
  ASSERT_EQ(Tool({"--tap", "2", (dir / "in.y4m").string(), (dir / "out.y4m").string()}).status, 0);
  const std::string out = ReadText(dir / "out.y4m");
  ASSERT_EQ(out.size(), header.size() + frame.size());
  const size_t plane = static_cast<size_t>(w) * h;
  EXPECT_TRUE(out.substr(header.size() + 3 * plane) == frame.substr(3 * plane)) << "alpha";
  EXPECT_FALSE(out.substr(header.size(), plane) == frame.substr(0, plane)) << "luma";
}

// A small ICC profile for the colour space: a header and one tag of data that does not compress
// to nearly nothing (libpng reads an iCCP chunk of a few dozen bytes as too short).
std::vector<uint8_t> IccProfile(bool grey) {
  std::vector<uint8_t> p(228, 0);
  auto put = [&](size_t at, const char* text) { std::copy(text, text + 4, p.begin() + at); };
  p[3] = 228;  // size, big-endian
  p[8] = 2;    // version 2.1
  p[9] = 0x10;
  put(12, "mntr");
  put(16, grey ? "GRAY" : "RGB ");
  put(20, "XYZ ");
  put(36, "acsp");
  // The D50 illuminant: X 0.9642, Y 1, Z 0.8249 in s15.16.
  const uint8_t d50[12] = {0, 0, 0xf6, 0xd6, 0, 1, 0, 0, 0, 0, 0xd3, 0x2d};
  std::copy(d50, d50 + 12, p.begin() + 68);
  p[131] = 1;  // one tag: its signature, offset and size
  put(132, "cprt");
  p[139] = 144;
  p[143] = 84;
  uint32_t x = 1;
  for (size_t i = 144; i < p.size(); ++i)
    p[i] = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  return p;
}

// The colour chunks the tool keeps come back from its output as they were, for grey and RGB
// pictures with and without alpha.
TEST_F(ToolCli, ColourChunksComeBackFromTheOutput) {
  const fs::path dir = Folder();
  enum Chunks { kGammaAndPrimaries, kSrgb, kIcc };
  for (const Chunks chunks : {kGammaAndPrimaries, kSrgb, kIcc})
    for (const int32_t channels : {1, 2, 3, 4})
      for (const int32_t depth : {8, 16}) {
        PngPicture in = CombedPicture(depth, channels);
        const uint32_t chrm[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
        if (chunks == kGammaAndPrimaries) {
          in.hasGamma = true;
          in.gamma = 45455;
          if (channels >= 3) {
            in.hasChromaticities = true;
            std::copy(chrm, chrm + 8, in.chromaticities);
          }
          in.hasPhys = true;
          in.physX = 2835;
          in.physY = 5670;
          in.physUnit = 1;  // per metre
        } else if (chunks == kSrgb) {
          in.hasSrgb = true;
          in.srgbIntent = 1;  // relative colorimetric, not the 0 a lost value would read as
        } else {
          in.iccName = "test profile";
          in.iccProfile = IccProfile(channels < 3);
        }
        std::vector<uint8_t> file;
        ASSERT_EQ(WritePng(in, &file), "");
        WriteText(dir / "in.png", std::string(file.begin(), file.end()));
        ASSERT_EQ(
            Tool({"--tap", "3", (dir / "in.png").string(), (dir / "out.png").string()}).status, 0);
        const std::string written = ReadText(dir / "out.png");
        PngPicture out;
        ASSERT_EQ(ReadPng(reinterpret_cast<const uint8_t*>(written.data()), written.size(), &out),
                  "");
        SCOPED_TRACE("chunks " + std::to_string(chunks) + ", " + std::to_string(channels) +
                     " channels of " + std::to_string(depth) + " bits");
        // The input as the reader sees it holds what was set (an sRGB chunk also implies gamma
        // and primaries), and the output the same.
        PngPicture want;
        ASSERT_EQ(ReadPng(file.data(), file.size(), &want), "");
        EXPECT_EQ(want.gamma, in.gamma + (chunks == kSrgb ? 45455 : 0));
        EXPECT_EQ(want.srgbIntent, in.srgbIntent);
        EXPECT_EQ(want.iccProfile, in.iccProfile);
        EXPECT_EQ(want.physX, in.physX);
        EXPECT_EQ(out.hasGamma, want.hasGamma);
        EXPECT_EQ(out.gamma, want.gamma);
        EXPECT_EQ(out.hasChromaticities, want.hasChromaticities);
        EXPECT_TRUE(std::equal(want.chromaticities, want.chromaticities + 8, out.chromaticities));
        if (in.hasChromaticities) {
          EXPECT_TRUE(std::equal(chrm, chrm + 8, want.chromaticities));
        }
        EXPECT_EQ(out.hasSrgb, want.hasSrgb);
        EXPECT_EQ(out.srgbIntent, want.srgbIntent);
        EXPECT_EQ(out.iccName, want.iccName);
        EXPECT_EQ(out.iccProfile, want.iccProfile);
        EXPECT_EQ(out.hasPhys, want.hasPhys);
        EXPECT_EQ(out.physX, want.physX);
        EXPECT_EQ(out.physY, want.physY);
        EXPECT_EQ(out.physUnit, want.physUnit);
      }
}

// Runs the tool with REREZEZ_CPU set to `value` (unset for nullptr), as it was afterwards.
Outcome ToolWithRowsCap(const char* value, std::vector<std::string> args, const fs::path& in = {},
                        const fs::path& out = {}) {
  const char* was = std::getenv(kRowsCapVariable);
  // Copied because setenv may invalidate the string getenv returned; afterwards `was` only tells
  // whether the variable was set.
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
  EXPECT_NE(version.find("\ncode: " + std::string(CodeName(WidestPath())) + ", "),
            std::string::npos)
      << version;
  EXPECT_NE(version.find("\nprocessor: "), std::string::npos) << version;
  // The rows line is the dispatch's choice: a cap it ignored would leave the widest rows there.
  for (const Path path : kPaths) {
    if (path > WidestPath()) break;
    const Outcome lowered = ToolWithRowsCap(PathName(path), {"--version"}, {}, dir / "version");
    EXPECT_EQ(lowered.status, 0) << lowered.err;
    EXPECT_NE(ReadText(dir / "version").find("\ncode: " + std::string(CodeName(path)) + ", "),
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
    // 6x100 in 4:2:0 has 900 samples, each stored low byte first. The remainder by 1024 keeps the
    // values within 10 bits.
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

// A filtered stream is marked progressive, in its header and in its frames' own I fields; one
// whose every line lies in the bands is written as it was.
TEST_F(ToolCli, FilteredStreamsAreMarkedProgressive) {
  const fs::path dir = Folder();
  struct Case {
    const char* header;
    const char* frame;
    int32_t top, bottom;
    const char* header_out;  // nullptr: the stream as it was
    const char* frame_out;
  };
  const Case cases[] = {
      {"YUV4MPEG2 W4 H6 F25:1 It C444", "FRAME", 0, 0, "YUV4MPEG2 W4 H6 F25:1 Ip C444", "FRAME"},
      {"YUV4MPEG2 W4 H6 Ib C444 XA=1", "FRAME Xq", 2, 3, "YUV4MPEG2 W4 H6 Ip C444 XA=1",
       "FRAME Xq"},
      {"YUV4MPEG2 W4 H6 C444 Im", "FRAME Itii", 5, 0, "YUV4MPEG2 W4 H6 C444 Ip", "FRAME I1pp"},
      {"YUV4MPEG2 W4 H6 I? C444", "FRAME Ib?? Xa", 0, 5, "YUV4MPEG2 W4 H6 Ip C444",
       "FRAME I1pp Xa"},
      {"YUV4MPEG2 W4 H6 C444", "FRAME I2ip", 0, 0, "YUV4MPEG2 W4 H6 C444 Ip", "FRAME I2pp"},
      {"YUV4MPEG2 W4 H6 Ip C444", "FRAME", 1, 1, "YUV4MPEG2 W4 H6 Ip C444", "FRAME"},
      // Every line in the bands: nothing filtered, nothing changed.
      {"YUV4MPEG2 W4 H6 It C444", "FRAME Itii", 6, 0, nullptr, nullptr},
      {"YUV4MPEG2 W4 H6 Ib C444", "FRAME", 3, 3, nullptr, nullptr},
      {"YUV4MPEG2 W4 H6 Im C444", "FRAME", 64, 64, nullptr, nullptr},
  };
  const std::string samples(4 * 6 * 3, 'a');
  for (const Case& c : cases) {
    const std::string frame = std::string(c.frame) + "\n" + samples;
    const std::string stream = std::string(c.header) + "\n" + frame + frame;
    WriteText(dir / "in.y4m", stream);
    const Outcome run = Tool({"--top", std::to_string(c.top), "--bottom", std::to_string(c.bottom),
                              (dir / "in.y4m").string(), (dir / "out.y4m").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = ReadText(dir / "out.y4m");
    if (c.header_out == nullptr) {
      EXPECT_TRUE(out == stream) << c.header << " bands " << c.top << "," << c.bottom;
      continue;
    }
    // The header's and both frames' lines, each where it belongs.
    const std::string header = std::string(c.header_out) + "\n";
    const std::string frameLine = std::string(c.frame_out) + "\n";
    const size_t second = header.size() + frameLine.size() + samples.size();
    EXPECT_EQ(out.size(), second + frameLine.size() + samples.size()) << c.header;
    EXPECT_EQ(out.substr(0, header.size()), header);
    EXPECT_EQ(out.substr(header.size(), frameLine.size()), frameLine) << c.frame;
    EXPECT_EQ(out.substr(second, frameLine.size()), frameLine) << c.frame;
  }
}

TEST_F(ToolCli, PngPicturesAreFilteredAsInProcessAndPassThroughWithFullBands) {
  const fs::path dir = Folder();
  // A row is 21 pixels of 4 channels of 2 bytes, 168 bytes, so i / 168 below is the row number.
  PngPicture in = NewPngPicture(21, 60, 16, 4);
  for (size_t i = 0; i < in.pixels.size(); ++i)
    in.pixels[i] = static_cast<uint8_t>(i * 7 + (i / 168) * 90);
  std::vector<uint8_t> file;
  ASSERT_EQ(WritePng(in, &file), "");
  WriteText(dir / "in.png", std::string(file.begin(), file.end()));

  // 64 lines from the top exceed the height of 60, so the whole picture is band. The decoded
  // pixels are compared, as equal pictures may be compressed into different files.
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
  // The 0 given to SelectKernel corresponds to --no-mmx, and the two zeros after it to bands left
  // at their default.
  ASSERT_TRUE(
      FilterFrame(expected.format, {SelectKernel(5, 0), 0, 0}, expected.pixels.data(), &buffers));
  EXPECT_EQ(out.pixels, expected.pixels);
  // Without this, a tool and a FilterFrame that both left the picture alone would pass.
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
    // Streams must match byte for byte, headers included; PNG files are compared after decoding,
    // by channels, depth and pixels.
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
  // An empty or incomplete fixture folder would otherwise pass without checking much.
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
    // The header as it was, but for the interlacing: the filtered frames are progressive.
    std::string header = stream.substr(0, stream.find('\n'));
    if (header.find(" It ") != std::string::npos) header.replace(header.find(" It "), 4, " Ip ");
    EXPECT_EQ(filtered.substr(0, filtered.find('\n')), header);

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
