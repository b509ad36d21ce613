/*
 * Carries out one command given as a list of words: it prints what a filter DLL says of its
 * controls, filters a raw file of frames through it, or filters a single generated frame and saves
 * pictures from before and after. Each command checks its words, opens the DLL with OpenFilterFile
 * and reports to the two streams it is handed; its return value is the exit code. Run and Demo
 * share one path: control values start from the DLL's defaults, FilterFrames moves the frames from
 * an input stream to an output stream, and the numbers of refused frames come back in a vector.
 */
#include "host/cli.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

#include "host/filter_host.h"
#include "host/frames.h"

namespace rerezez::host {
namespace {

// Failed and Usage print a message and return its code, so a command can report and leave in one
// statement. kFailed does not mean that no output exists: Run also returns it after writing the
// whole file when the filter refused some frames.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

constexpr char kUsageText[] =
    "usage: rerezez-host describe DLL\n"
    "       rerezez-host run DLL --size WxH[:STRIDE] --in IN.raw --out OUT.raw\n"
    "                        [--tap T] [--top A] [--bottom B] [--mmx 0|1]\n"
    "       rerezez-host demo DLL [DIR]   (DIR defaults to out/demo)\n";

constexpr Geometry kDemoGeometry = {640, 360, 640};

// The run options and the control each sets: track bar 0 to 2, then check box 0.
struct ControlOption {
  const char* option;
  bool isCheck;
  size_t index;
};
// The index counts within its own kind, so --mmx is 0 among the check boxes just as --tap is 0
// among the tracks. Run applies the options in this order, whatever their order on the command
// line.
constexpr ControlOption kControlOptions[] = {
    {"--tap", false, 0}, {"--top", false, 1}, {"--bottom", false, 2}, {"--mmx", true, 0}};
constexpr const char* kFileOptions[] = {"--size", "--in", "--out"};

int Failed(std::ostream& err, const std::string& text) {
  err << "rerezez-host: " << text << "\n";
  return kFailed;
}

int Usage(std::ostream& err, const std::string& text) {
  err << "rerezez-host: " << text << "\n" << kUsageText;
  return kUsage;
}

// The whole text must be one decimal number: "12x" stops before the end and fails, and so do "+5",
// " 5" and a number too large for int32_t. "-3" passes. On failure *value keeps what it held.
bool ParseInt(const std::string& text, int32_t* value) {
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, *value);
  return problem == std::errc() && stop == end && !text.empty();
}

bool WriteFile(const std::filesystem::path& path, const void* data, size_t bytes,
               std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // A write may only reach the stream's buffer, so the flush is part of the test; without it a
  // full disk could go unnoticed.
  if (file.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes)) &&
      file.flush())
    return true;
  *error = "cannot write " + path.string();
  return false;
}

// The control values as the editor shows them, e.g. "tap 0, 上 0, 下 0, MMX 1".
std::string Settings(const FilterDescription& d, const ControlValues& values) {
  std::string text;
  for (size_t i = 0; i < d.tracks.size(); ++i)
    text += (text.empty() ? "" : ", ") + DecodeCp932(d.tracks[i].label) + " " +
            std::to_string(values.tracks[i]);
  for (size_t i = 0; i < d.checks.size(); ++i)
    text += (text.empty() ? "" : ", ") + DecodeCp932(d.checks[i].label) + " " +
            std::to_string(values.checks[i]);
  return text;
}

int Describe(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) return Usage(err, "describe takes exactly one DLL");
  FilterDll filter;
  std::string error;
  if (!OpenFilterFile(args[0], &filter, &error)) return Failed(err, args[0] + ": " + error);
  const FilterDescription& d = filter.description;
  out << "module: " << filter.dll->moduleName << "\n";
  out << "filter: " << DecodeCp932(d.name) << "\n";
  for (const TrackControl& t : d.tracks)
    out << "  track bar \"" << DecodeCp932(t.label) << "\": " << t.minimum << " to " << t.maximum
        << ", default " << t.defaultValue << "\n";
  for (const CheckControl& c : d.checks) {
    out << "  check box \"" << DecodeCp932(c.label) << "\": default ";
    // A default other than 0 or 1 is printed as its number, so that an unusual descriptor shows as
    // it is.
    if (c.defaultValue == 0 || c.defaultValue == 1)
      out << (c.defaultValue ? "on" : "off") << "\n";
    else
      out << c.defaultValue << "\n";
  }
  out << "information: " << DecodeCp932(d.information) << "\n";
  return kOk;
}

int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "run needs a DLL");
  std::map<std::string, std::string> options;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    bool known = false;
    for (const ControlOption& c : kControlOptions) known |= name == c.option;
    for (const char* f : kFileOptions) known |= name == f;
    if (!known) return Usage(err, "unknown option '" + name + "'");
    if (i + 1 == args.size()) return Usage(err, "option " + name + " needs a value");
    // Steps over the value, which is taken as it stands even if it looks like an option. A
    // repeated option keeps its last value: "--tap 1 --tap 4" leaves 4.
    options[name] = args[++i];
  }
  for (const char* required : kFileOptions)
    if (!options.count(required)) return Usage(err, std::string("run needs ") + required);

  Geometry geometry;
  std::string error;
  if (!ParseSize(options["--size"], &geometry, &error)) return Usage(err, error);

  FilterDll filter;
  if (!OpenFilterFile(args[0], &filter, &error)) return Failed(err, args[0] + ": " + error);
  const FilterDescription& d = filter.description;
  // Controls without an option on the command line keep these defaults.
  ControlValues values = DefaultValues(d);
  for (const ControlOption& c : kControlOptions) {
    const auto given = options.find(c.option);
    if (given == options.end()) continue;
    int32_t value;
    if (!ParseInt(given->second, &value))
      return Usage(err, "bad value '" + given->second + "' for " + c.option);
    std::vector<int32_t>& slots = c.isCheck ? values.checks : values.tracks;
    // Which controls exist depends on the DLL, so the index is checked before it is used on the
    // slots.
    if (c.index >= slots.size())
      return Failed(err, std::string("the filter has no control for ") + c.option);
    const int32_t low = c.isCheck ? 0 : d.tracks[c.index].minimum;
    const int32_t high = c.isCheck ? 1 : d.tracks[c.index].maximum;
    // The editor keeps values inside the ranges; this host passes any value on so that a
    // filter's answer to the others can be seen.
    if (value < low || value > high)
      err << "rerezez-host: warning: " << c.option << " " << value << " lies outside the range "
          << low << " to " << high << " of the control; passed on as it is\n";
    slots[c.index] = value;
  }

  const std::string& inPath = options["--in"];
  const std::string& outPath = options["--out"];
  uint64_t frameCount = 0;
  // Counted before the output is opened, so an input that fails here leaves an existing output
  // file untouched.
  if (!CountFrames(inPath, geometry, &frameCount, &error)) return Failed(err, error);
  std::error_code problem;
  // This must come before the output is opened, because trunc would empty the input. It compares
  // the files themselves, so two spellings of one path are caught. An output that does not exist
  // yet sets the error code and yields false, which lets the run go on.
  if (std::filesystem::equivalent(inPath, outPath, problem))
    return Failed(err, "--out names the input file " + inPath + "; it would be overwritten");
  std::ifstream in(inPath, std::ios::binary);
  if (!in) return Failed(err, "cannot open " + inPath);
  std::ofstream output(outPath, std::ios::binary | std::ios::trunc);
  if (!output) return Failed(err, "cannot create " + outPath);
  std::vector<uint64_t> refused;
  if (!FilterFrames(filter, values, geometry, in, frameCount, output, &refused, &error))
    return Failed(err, error);
  // Buffered bytes may fail only now, so success is not reported before the flush.
  if (!output.flush()) return Failed(err, "cannot write " + outPath);

  for (const uint64_t n : refused)
    err << "rerezez-host: frame " << n << " of " << frameCount
        << " refused by the filter (the frame callback returned 0); written unfiltered\n";
  out << frameCount - refused.size() << " of " << frameCount << " frames filtered ("
      << Settings(d, values) << "): " << outPath << "\n";
  // With 2 of 10 frames refused, the summary says "8 of 10 frames filtered" and the exit code is
  // 1.
  return refused.empty() ? kOk : kFailed;
}

int Demo(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args.size() > 2) return Usage(err, "demo takes a DLL and at most one DIR");
  const std::filesystem::path dir = args.size() == 2 ? args[1] : "out/demo";
  FilterDll filter;
  std::string error;
  if (!OpenFilterFile(args[0], &filter, &error)) return Failed(err, args[0] + ": " + error);

  std::error_code problem;
  std::filesystem::create_directories(dir, problem);
  // The error code is tested, not the return value, which is also false when the directory already
  // exists.
  if (problem) return Failed(err, "cannot create " + dir.string() + ": " + problem.message());

  const Geometry& g = kDemoGeometry;
  const std::vector<int16_t> picture = MakeInterlacedFrame(g);
  const size_t bytes = picture.size() * sizeof(int16_t);
  // The length is passed explicitly because samples contain zero bytes, which would end a plain C
  // string.
  std::istringstream in(std::string(reinterpret_cast<const char*>(picture.data()), bytes));
  std::ostringstream filtered;
  const ControlValues values = DefaultValues(filter.description);
  std::vector<uint64_t> refused;
  if (!FilterFrames(filter, values, g, in, 1, filtered, &refused, &error))
    return Failed(err, error);
  // With a single frame, a refusal leaves nothing to show, so unlike Run this stops before any
  // picture is written.
  if (!refused.empty()) return Failed(err, "the filter refused the test frame");
  // Keeps the bytes in a named string: str() returns a copy, and the sample pointer passed to
  // LumaPng below points into it.
  const std::string after = filtered.str();

  // The luma of the frame before and after, as pictures.
  const std::filesystem::path beforePath = dir / "before.png", afterPath = dir / "after.png";
  const std::string beforePng = LumaPng(picture.data(), g);
  const std::string afterPng = LumaPng(reinterpret_cast<const int16_t*>(after.data()), g);
  // The second file is not tried once the first fails, so the error names the one that failed.
  if (!WriteFile(beforePath, beforePng.data(), beforePng.size(), &error) ||
      !WriteFile(afterPath, afterPng.data(), afterPng.size(), &error))
    return Failed(err, error);

  out << "test frame " << g.width << "x" << g.height
      << ", two fields of a moving scene: " << beforePath.string() << "\n"
      << "filtered through " << filter.dll->moduleName << " (\""
      << DecodeCp932(filter.description.name) << "\", " << Settings(filter.description, values)
      << "): " << afterPath.string() << "\n";
  return kOk;
}

}  // namespace

// The first word is the command, not the program's name. Running out of memory becomes an ordinary
// failure message; other exceptions pass on to the caller.
int RunHostCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command");
  const std::string& command = args[0];
  // Empty when the command stands alone, which is why each command checks its own count of words.
  const std::span<const std::string> rest = args.subspan(1);
  try {
    if (command == "describe") return Describe(rest, out, err);
    if (command == "run") return Run(rest, out, err);
    if (command == "demo") return Demo(rest, out, err);
  } catch (const std::bad_alloc&) {
    return Failed(err, "not enough memory for the frames");
  }
  return Usage(err, "unknown command '" + command + "'");
}

}  // namespace rerezez::host
