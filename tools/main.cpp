// rerezez: the plug-in's vertical smoothing for YUV4MPEG2 streams and PNG pictures.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "controls/controls.h"
#include "kernels/environment.h"
#include "product.h"
#include "tools/demo.h"
#include "tools/options.h"
#include "tools/output.h"
#include "tools/png_io.h"
#include "tools/stream.h"
#include "tools/version.h"
#include "tools/y4m.h"

namespace rerezez::tool {
namespace {

// One mebibyte, used both as the read step in ReadAll and as the stdio buffer size for input and
// output.
constexpr size_t kIoBuffer = size_t{1} << 20;

int Fail(const std::string& name, const std::string& what, int status) {
  std::fprintf(stderr, "rerezez: %s%s%s\n", name.c_str(), name.empty() ? "" : ": ", what.c_str());
  return status;
}

std::string Name(const std::string& path, const char* standard) {
  return path == "-" ? standard : path;
}

// The whole input, or false when it is larger than `limit` or unreadable.
bool ReadAll(std::FILE* in, size_t limit, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t> chunk(kIoBuffer);
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
    // Checked before appending, so the vector never grows past the limit; an input of exactly that
    // size is accepted.
    if (bytes->size() + got > limit) return false;
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
    // A short read means end of file or an error, and ferror tells them apart. An input of exactly
    // 2 MiB takes a third read, which returns 0 bytes and ends the loop.
    if (got < chunk.size()) return !std::ferror(in);
  }
}

// Whether the output (a path, or standard output) is the file that the input reads.
bool SameFile(std::FILE* in, const std::string& output) {
  struct stat a, b;
  if (fstat(fileno(in), &a) != 0) return false;
  // An output that does not exist yet makes stat fail, which counts as a different file.
  const int found = output == "-" ? fstat(STDOUT_FILENO, &b) : stat(output.c_str(), &b);
  // Device and inode identify the file whatever path or link leads to it. Only regular files
  // count, so the same terminal or device may serve as both input and output.
  return found == 0 && S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The input's size when it is a file (also as standard input), or -1 for a pipe or a device.
int64_t InputSize(std::FILE* in) {
  struct stat s;
  return fstat(fileno(in), &s) == 0 && S_ISREG(s.st_mode) ? static_cast<int64_t>(s.st_size) : -1;
}

// The formats the tool writes, and the extensions that name each (compared ignoring case).
struct Written {
  const char* name;
  const char* extension;
};
constexpr Written kPicture = {"a PNG picture", ".png"};
constexpr Written kStream = {"a YUV4MPEG2 stream", ".y4m"};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "" when the output's name does not contradict what it gets, else the line that says so.
// A name with another extension, or none, is taken as the user wrote it.
std::string ExtensionProblem(const std::string& output, const Written& format) {
  if (output == "-") return "";
  const std::string name = Lower(output.substr(output.rfind('/') + 1));
  for (const Written& other : {kPicture, kStream}) {
    const std::string extension = other.extension;
    if (other.extension == format.extension || name.size() <= extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    return output + ": the input is " + format.name + ", but a " + extension + " name says " +
           other.name + "; name the output *" + format.extension + ", or - for standard output";
  }
  return "";
}

// Writes a whole PNG file to the output, or leaves the old output as it was.
int WriteWhole(const std::vector<uint8_t>& file, const std::string& path,
               const std::string& outName) {
  Output out;
  std::string error = OpenOutput(path, &out);
  if (!error.empty()) return Fail(outName, error, 1);
  if (std::fwrite(file.data(), 1, file.size(), out.file) != file.size()) {
    error = std::string("write failed: ") + std::strerror(errno);
    AbandonOutput(&out);
    return Fail(outName, error, 1);
  }
  error = CommitOutput(&out);
  return error.empty() ? 0 : Fail(outName, error, 1);
}

int FilterPng(std::FILE* in, const Options& o, const FilterSettings& settings) {
  const std::string inName = Name(o.input, "standard input");
  const std::string outName = Name(o.output, "standard output");
  const std::string named = ExtensionProblem(o.output, kPicture);
  if (!named.empty()) return Fail("", named, kExitBadOptions);
  std::vector<uint8_t> file;
  if (!ReadAll(in, kMaxPngBytes, &file))
    return Fail(inName, std::ferror(in) ? "read error" : "larger than 1 GiB, too large a PNG", 1);
  PngPicture picture;
  std::string error = ReadPng(file.data(), file.size(), &picture);
  if (!error.empty()) return Fail(inName, error, kExitBadInput);
  WorkBuffers buffers;
  buffers.stripLines = kWholeFrame;  // one kernel call
  if (!FilterFrame(picture.format, settings, picture.pixels.data(), &buffers))
    return Fail(inName, "the kernel refused the picture", kExitBadInput);
  error = WritePng(picture, &file);
  if (!error.empty()) return Fail(outName, error, 1);
  return WriteWhole(file, o.output, outName);
}

int FilterY4m(std::FILE* in, const Options& o, const FilterSettings& settings) {
  const std::string inName = Name(o.input, "standard input");
  const std::string outName = Name(o.output, "standard output");
  const std::string named = ExtensionProblem(o.output, kStream);
  if (!named.empty()) return Fail("", named, kExitBadOptions);
  Y4mHeader header;
  std::string error = ReadY4mHeader(in, &header);
  if (!error.empty()) return Fail(inName, error, kExitBadInput);
  Output out;
  error = OpenOutput(o.output, &out);
  if (!error.empty()) return Fail(outName, error, 1);
  StreamSettings stream;
  stream.filter = settings;
  stream.threads =
      o.threads > 0
          ? o.threads
          : std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()), 1, kMaxThreads);
  stream.progress = !o.quiet && isatty(STDERR_FILENO);
  stream.inputSize = InputSize(in);
  const StreamResult result = FilterY4mStream(in, out.file, header, stream);
  if (!result.outputError.empty() || !result.inputError.empty()) {
    // Standard output keeps the frames before the fault; a file keeps what it held.
    AbandonOutput(&out);
    if (!result.outputError.empty()) return Fail(outName, result.outputError, 1);
    return Fail(inName, result.inputError, kExitBadInput);
  }
  error = CommitOutput(&out);
  return error.empty() ? 0 : Fail(outName, error, 1);
}

int Filter(const Options& o) {
  const std::string inName = Name(o.input, "standard input");
  const FilterSettings settings{SelectKernel(o.tap, o.mmx ? 1 : 0), o.top, o.bottom};
  if (settings.kernel == nullptr) return Fail("--tap", "no such filter", kExitBadOptions);
  const std::string outputProblem = OutputProblem(o.output);
  if (!outputProblem.empty()) return Fail(o.output, outputProblem, kExitBadOptions);
  struct stat s;
  if (o.input != "-" && stat(o.input.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
    return Fail(inName, "is a folder; the input must be a file", 1);
  std::FILE* in = o.input == "-" ? stdin : std::fopen(o.input.c_str(), "rb");
  if (in == nullptr) return Fail(inName, std::string("cannot open: ") + std::strerror(errno), 1);
  std::setvbuf(in, nullptr, _IOFBF, kIoBuffer);
  int status;
  if (SameFile(in, o.output)) {
    status = Fail(inName, "is also the output, which would overwrite it", kExitBadOptions);
  } else {
    const int first = std::getc(in);
    if (first == EOF) {
      status = Fail(inName, std::ferror(in) ? "read error" : "the input is empty", 1);
    } else {
      std::ungetc(first, in);
      if (first == 0x89)
        status = FilterPng(in, o, settings);
      else if (first == 'Y')
        status = FilterY4m(in, o, settings);
      else
        status = Fail(inName, "not a YUV4MPEG2 stream or a PNG picture", kExitBadInput);
    }
  }
  if (in != stdin) std::fclose(in);
  return status;
}

}  // namespace
}  // namespace rerezez::tool

int main(int argc, char** argv) {
  using namespace rerezez::tool;
  Options options = DefaultOptions();
  const std::string error = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options);
  if (!error.empty()) {
    std::fprintf(stderr, "rerezez: %s\n", error.c_str());
    return kExitBadOptions;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  // REREZEZ_CPU lowers the rows the kernels run; a value they cannot follow is refused here
  // (the kernels themselves ignore it).
  const char* rowsCap = std::getenv(rerezez::kRowsCapVariable);
  const std::string capProblem = rerezez::RowsCapProblem(rowsCap, rerezez::WidestPath());
  if (!capProblem.empty()) {
    std::fprintf(stderr, "rerezez: %s\n", capProblem.c_str());
    return kExitBadOptions;
  }
  if (options.version) {
    // The rows the kernels will run: the dispatch's own choice, not the variable's text.
    const rerezez::ProcessorReport report = rerezez::ReportProcessor();
    std::vector<uint8_t> cpuinfo;
    if (std::FILE* f = std::fopen("/proc/cpuinfo", "rb")) {
      ReadAll(f, size_t{1} << 20, &cpuinfo);
      std::fclose(f);
    }
    std::fputs(
        VersionText(rerezez::DescribeRows(report, rerezez::ChosenPath(report.widest), rowsCap),
                    std::string(cpuinfo.begin(), cpuinfo.end()))
            .c_str(),
        stdout);
    return 0;
  }
  try {
    if (options.demo) return RunDemo(options.output, stdout);
    InstallOutputSignalHandlers();
    return Filter(options);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "rerezez: out of memory\n");
    return 1;
  }
}
