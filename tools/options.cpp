/*
 * Turns the program's arguments into an Options value and builds the --help text. Filter settings
 * take their ranges and defaults from the kTracks table, and the help prints what the parser uses,
 * so a change in the table reaches both. ParseOptions writes into the Options it is given and does
 * not reset it, so DefaultOptions has to fill it first, as main does. Arguments are first sorted
 * into options and positional ones; the positional ones are interpreted only after the last
 * argument was read.
 */
#include "tools/options.h"

#include "controls/controls.h"
#include "kernels/paths.h"

namespace rerezez::tool {
namespace {

// Both ends belong to the range: ParseNumber refuses only what lies below low or above high, so
// {1, kMaxThreads} admits 1 and kMaxThreads themselves.
struct Range {
  int32_t low;
  int32_t high;
};

Range TrackRange(Track track) {
  return {kTracks[track].minimum, kTracks[track].maximum};
}

// A whole decimal number within the range, or false.
// "plain, sse2, avx2, avx512 or avx512vnni": the paths this build has.
std::string PathNames() {
  std::string names;
  // The separator goes in front of a name, so the first gets none and the last gets " or ". Three
  // paths give "a, b or c", two give "a or b", one stands alone.
  for (size_t i = 0; i < kPaths.size(); ++i)
    names += (i == 0                   ? ""
              : i + 1 == kPaths.size() ? " or "
                                       : ", ") +
             std::string(PathName(kPaths[i]));
  return names;
}

// Takes an optional minus and decimal digits, nothing else: a plus sign, a space or a trailing
// letter fails. On failure *value keeps what it held.
bool ParseNumber(const std::string& text, Range range, int32_t* value) {
  // At most nine characters keep the magnitude within 999999999, so the cast to int32_t below
  // cannot lose anything. The limit counts characters, not value: "0000000001" has ten and is
  // refused.
  if (text.empty() || text.size() > 9) return false;
  size_t at = text[0] == '-' ? 1 : 0;
  // A lone "-" has no digits; without this test it would pass the loop as 0.
  if (at == text.size()) return false;
  int64_t v = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    // For "-12" v goes 0, 1, 12, and the sign is applied after the loop, giving -12.
    v = v * 10 + (text[at] - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < range.low || v > range.high) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

Options DefaultOptions() {
  // The field threads stays 0, a value --threads cannot produce because its range starts at 1, so
  // 0 still tells FilterY4m that no count was given.
  Options o;
  o.tap = kTracks[kTapTrack].defaultValue;
  o.top = kTracks[kTopTrack].defaultValue;
  o.bottom = kTracks[kBottomTrack].defaultValue;
  o.mmx = kMmxDefault != 0;
  return o;
}

// Parsing stops at the first fault and returns its message, by which time earlier options are
// already stored in *options. A repeated option overwrites the earlier one.
std::string ParseOptions(const std::vector<std::string>& args, Options* options) {
  // Ties an option's name to the field it sets and the range it allows, so that a new numeric
  // option needs only a row in the table below, plus its help text.
  struct Valued {
    const char* name;
    int32_t* value;
    Range range;
  };
  const Valued valued[] = {
      {"--tap", &options->tap, TrackRange(kTapTrack)},
      {"--top", &options->top, TrackRange(kTopTrack)},
      {"--bottom", &options->bottom, TrackRange(kBottomTrack)},
      {"--threads", &options->threads, {1, kMaxThreads}},
  };
  std::vector<std::string> positional;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" stands for a standard stream and so counts as a path, not an option. After "--" even a
    // name such as "-in.y4m" lands here.
    if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "--no-mmx") {
      options->mmx = false;
    } else if (arg == "--quiet" || arg == "-q") {
      options->quiet = true;
    } else {
      // Without an equals sign find returns npos and substr yields the whole argument. "--tap=2"
      // splits into "--tap" and "2"; "--help=1" missed the exact comparisons above and ends as an
      // unknown option.
      const size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      const Valued* option = nullptr;
      for (const Valued& v : valued)
        if (name == v.name) option = &v;
      if (option == nullptr) return "unknown option " + arg + " (see --help)";
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like and skips it in the loop, so "--top -1"
        // reads -1 as the value and leaves the verdict to the range check.
        value = args[++i];
      } else {
        return name + " needs a value";
      }
      if (!ParseNumber(value, option->range, option->value))
        return name + " must be a whole number from " + std::to_string(option->range.low) + " to " +
               std::to_string(option->range.high) + ", not \"" + value + "\"";
    }
  }
  // Comes before the positional checks so that "--help" works without INPUT and OUTPUT. A faulty
  // option anywhere on the line has already returned its error.
  if (options->help || options->version) return "";
  // Only the exact word in first place selects the demo, also after "--"; an input file of that
  // name has to be written as "./demo". The size counts the word itself, hence 2 for one folder.
  if (!positional.empty() && positional[0] == "demo") {
    options->demo = true;
    if (positional.size() > 2) return "demo takes at most one folder";
    options->output = positional.size() == 2 ? positional[1] : "rerezez-demo";
    return "";
  }
  if (positional.size() != 2)
    return "expected INPUT and OUTPUT (a path, or - for standard input or output); see --help";
  options->input = positional[0];
  options->output = positional[1];
  return "";
}

std::string Usage() {
  const Range tap = TrackRange(kTapTrack), top = TrackRange(kTopTrack),
              bottom = TrackRange(kBottomTrack);
  // Fresh defaults, so the help shows the same numbers whatever other options stand beside --help.
  const Options d = DefaultOptions();
  auto range = [](Range r) { return std::to_string(r.low) + ".." + std::to_string(r.high); };
  return "Usage: rerezez [options] INPUT OUTPUT\n"
         "       rerezez demo [FOLDER]\n"
         "\n"
         "Smooths pictures vertically to remove the comb stripes of interlaced video, with the\n"
         "same filters as the editor plug-in. INPUT is a YUV4MPEG2 stream (.y4m) or a PNG\n"
         "picture; OUTPUT gets the same format (a .png name for a stream, or .y4m for a\n"
         "picture, is refused). Use - for standard input or output, e.g.\n"
         "  ffmpeg -i in.mkv -f yuv4mpegpipe - | rerezez --tap 2 - - | ffmpeg -i - out.mkv\n"
         "\n"
         "Options:\n"
         "  --tap N       filter length " +
         range(tap) +
         ": 2 x N + 3 lines (3 to 15). Every\n"
         "                length removes a pure line-to-line alternation; shorter ones also\n"
         "                smooth more of the comb at moving edges and soften vertical detail\n"
         "                more, longer ones keep detail sharper. Default " +
         std::to_string(d.tap) +
         ".\n"
         "  --top N       leave the top N lines unfiltered, " +
         range(top) + ". Default " + std::to_string(d.top) +
         ".\n"
         "  --bottom N    leave the bottom N lines unfiltered, " +
         range(bottom) + ". Default " + std::to_string(d.bottom) +
         ".\n"
         "  --no-mmx      use the plain arithmetic instead of the packed one (the editor's MMX\n"
         "                box unticked). Both give the same pictures for ordinary values.\n"
         "  --threads N   filter N frames at a time, 1.." +
         std::to_string(kMaxThreads) +
         ". Default: one per processor.\n"
         "  --quiet, -q   no progress line on the terminal\n"
         "  --version     the version, the code the filter runs on this processor and why, the\n"
         "                cache size, the processor and the build: what a bug report needs\n"
         "  --help, -h    this text\n"
         "\n"
         "YUV4MPEG2: 4:2:0, 4:2:2, 4:4:4, 4:1:1, 4:4:4 with alpha and grey, at 8 bits, and\n"
         "4:2:0, 4:2:2, 4:4:4 and grey at 9, 10, 12, 14 and 16 bits. The header (frame rate,\n"
         "aspect, colour range, comments) and every FRAME line are kept as they are, but a\n"
         "filtered stream is marked progressive (Ip, and a frame's own I field I1pp): its\n"
         "fields are one picture now. A stream whose every line lies in the bands is written\n"
         "exactly as it was. PNG: grey or RGB, with or without alpha, 8 or 16 bits per\n"
         "channel; alpha and the colour chunks are kept as they are, palette pictures come\n"
         "out as RGB(A), a transparent grey or RGB colour as an alpha channel.\n"
         "\n"
         "A file output is written beside it and renamed over it once complete: a failed or\n"
         "interrupted run leaves the old file as it was. Standard output is written as it goes.\n"
         "\n"
         "REREZEZ_CPU=" +
         PathNames() +
         " lowers the rows the kernels run\n"
         "(never above what the processor has). The pictures are the same on every row.\n"
         "\n"
         "Up to 12 bits per sample nothing is lost but what the filter changes: lines in the\n"
         "top and bottom bands come back exactly. Deeper samples are filtered at 12 bits.\n"
         "\n"
         "demo writes a synthetic interlaced picture and what every filter length makes of it\n"
         "into FOLDER (default rerezez-demo).\n"
         "\n"
         "Exit status: 0 done, 1 bad or unreadable input or failed output, 2 bad options (or\n"
         "REREZEZ_CPU, or an output refused before anything is written).\n";
}

}  // namespace rerezez::tool
