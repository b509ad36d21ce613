/*
 * Reads, checks and writes the text lines and raw frames of a YUV4MPEG2 stream. ReadLine takes one
 * bounded line; ParseY4mHeader turns the first into a size and sample format, and ReadY4mFrame
 * uses that format to know how many bytes follow each FRAME line. The calls must follow stream
 * order, header first, because each read starts where the last one stopped. The lines themselves
 * are kept as text for output, and EachField rewrites only their interlacing fields.
 */
#include "tools/y4m.h"

namespace rerezez::tool {
namespace {

// Held without the space that follows it, so a header of this word alone passes the first test and
// is then refused for its missing width.
constexpr std::string_view kMagic = "YUV4MPEG2";

// The shifts are powers of two by which chroma is smaller than luma: 1, 1 for 420 means half the
// width and half the height, 2, 0 for 411 a quarter of the width.
struct ChromaFormat {
  const char* name;
  int32_t chromaPlanes;
  int32_t hShift;
  int32_t vShift;
  bool alpha;
  bool deep;  // also written with a depth suffix ("420p10", "mono16")
};

// The 4:2:0 names differ only in where chroma samples sit, which filtering does not change.
const ChromaFormat kChromaFormats[] = {
    {"420jpeg", 2, 1, 1, false, false},  {"420paldv", 2, 1, 1, false, false},
    {"420mpeg2", 2, 1, 1, false, false}, {"420", 2, 1, 1, false, true},
    {"422", 2, 1, 0, false, true},       {"444", 2, 0, 0, false, true},
    {"411", 2, 2, 0, false, false},      {"444alpha", 2, 0, 0, true, false},
    {"mono", 0, 0, 0, false, true},
};

// 8 is not listed because the plain name already means 8 bits; "420p8" is therefore unsupported.
const int32_t kDeepDepths[] = {9, 10, 12, 14, 16};

// Up to `limit` bytes of `text` for a message, with anything unprintable shown as '?'.
std::string Printable(std::string_view text, size_t limit = 24) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < limit; ++i)
    out += text[i] >= 0x20 && text[i] < 0x7f ? text[i] : '?';
  if (text.size() > limit) out += "...";
  return out;
}

// A decimal count without sign, or -1. Values past 10^12 count as -2 (absurd, not malformed).
int64_t ParseCount(std::string_view digits) {
  if (digits.empty()) return -1;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    // Tested before each digit is added, so the value stays near 10^13 at most and cannot
    // overflow, however long the text is.
    if (value > 1'000'000'000'000) return -2;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsRatio(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  // Only -1 fails: "30:" is malformed because its second part is empty, while an absurdly large
  // number still has the right form.
  return ParseCount(text.substr(0, colon)) != -1 && ParseCount(text.substr(colon + 1)) != -1;
}

// The depth of a C value, or 0 when it names no supported format.
int32_t FindChroma(std::string_view value, const ChromaFormat** found) {
  for (const ChromaFormat& f : kChromaFormats) {
    const std::string_view name = f.name;
    if (value == name) {
      *found = &f;
      return 8;
    }
    // "444alpha" also begins with "444", but its suffix does not start with 'p', so the search
    // goes on to its own entry. "420p10" leaves the suffix "p10" after "420", and then depth 10.
    if (!f.deep || value.substr(0, name.size()) != name) continue;
    // Deep 4:2:0, 4:2:2 and 4:4:4 are named with a 'p' before the depth, grey without one.
    std::string_view suffix = value.substr(name.size());
    if (f.chromaPlanes > 0) {
      if (suffix.empty() || suffix[0] != 'p') continue;
      suffix.remove_prefix(1);
    }
    for (int32_t depth : kDeepDepths) {
      // Compared as text, so "p010" or "p10x" does not pass for 10.
      if (suffix == std::to_string(depth)) {
        *found = &f;
        return depth;
      }
    }
  }
  return 0;
}

enum class LineRead { kLine, kEnd, kTruncated, kTooLong };

// The newline is consumed but not stored. EOF stands for a read error as well as the end of the
// input, so a caller that cares has to ask ferror. getc_unlocked takes no lock: no other thread
// may use the stream meanwhile.
LineRead ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  for (;;) {
    const int c = getc_unlocked(in);
    if (c == EOF) return line->empty() ? LineRead::kEnd : LineRead::kTruncated;
    if (c == '\n') return LineRead::kLine;
    // Tested after the newline, so a line of exactly kMaxY4mLine bytes is still accepted.
    if (line->size() == kMaxY4mLine) return LineRead::kTooLong;
    line->push_back(static_cast<char>(c));
  }
}

}  // namespace

// Has to be kept in step with kChromaFormats and kDeepDepths, which decide what is really
// accepted.
const char kY4mSupported[] =
    "420jpeg, 420paldv, 420mpeg2, 420, 422, 444, 411, 444alpha and mono at 8 bits; "
    "420, 422 and 444 also as p9, p10, p12, p14 and p16, mono also as 9, 10, 12, 14 and 16";

// `header` is written only once every check has passed, so a failed parse leaves it as it was.
std::string ParseY4mHeader(std::string_view line, Y4mHeader* header) {
  if (line.substr(0, kMagic.size()) != kMagic ||
      (line.size() > kMagic.size() && line[kMagic.size()] != ' '))
    return "not a YUV4MPEG2 stream: the header does not start with \"YUV4MPEG2 \"";
  // -1 means the field was not seen, while an absurd size arrives as -2 and is reported as too
  // large. When a field is repeated, the last one counts.
  int64_t width = -1, height = -1;
  std::string chroma = "420jpeg";
  size_t at = kMagic.size();
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = line.substr(at, end - at);
    at = end + 1;
    // Two spaces in a row give an empty field, which must be skipped before field[0] is read.
    if (field.empty()) continue;
    const std::string_view value = field.substr(1);
    bool sound = true;
    switch (field[0]) {
      case 'W':
        width = ParseCount(value);
        sound = width != -1;
        break;
      case 'H':
        height = ParseCount(value);
        sound = height != -1;
        break;
      case 'C':
        chroma = value;
        break;
      case 'F':
      // Rate and aspect are checked for form only; their values reach the output within the line.
      case 'A':
        sound = IsRatio(value);
        break;
      case 'I':
        sound = value.size() == 1 && std::string_view("ptbm?").find(value[0]) != std::string::npos;
        break;
      default:
        // X comments and any other tag are carried to the output as they are.
        sound = field[0] >= 'A' && field[0] <= 'Z';
        break;
    }
    if (!sound) return "malformed header field \"" + Printable(field) + "\"";
  }
  if (width == -1) return "the header gives no width (W field)";
  if (height == -1) return "the header gives no height (H field)";
  const ChromaFormat* f = nullptr;
  const int32_t depth = FindChroma(chroma, &f);
  if (depth == 0)
    return "unsupported colour format C" + Printable(chroma) + " (supported: " + kY4mSupported +
           ")";
  if (width == 0 || height == 0) return "the picture has no pixels (W or H is 0)";
  // The casts to int32_t below rely on this test having turned away larger sizes and the -2 of
  // ParseCount.
  if (!SizeIsSane(width, height))
    return "picture size " + (width < 0 ? std::string("(absurd)") : std::to_string(width)) + "x" +
           (height < 0 ? std::string("(absurd)") : std::to_string(height)) +
           " is too large (at most " + std::to_string(kMaxSide) + " on a side and " +
           std::to_string(kMaxPixels) + " pixels)";
  header->line = line;
  header->chroma = chroma;
  header->format = PlanarFormat(static_cast<int32_t>(width), static_cast<int32_t>(height), depth,
                                f->chromaPlanes, f->hShift, f->vShift, f->alpha);
  return "";
}

// On success the stream stands at the first byte after the header's newline, where ReadY4mFrame
// expects to begin.
std::string ReadY4mHeader(std::FILE* in, Y4mHeader* header) {
  std::string line;
  switch (ReadLine(in, &line)) {
    case LineRead::kLine:
      return ParseY4mHeader(line, header);
    case LineRead::kEnd:
      return "the input is empty";
    case LineRead::kTruncated:
      return "truncated header: the input ends before the header's newline";
    case LineRead::kTooLong:
      return "malformed header: no newline within " + std::to_string(kMaxY4mLine) + " bytes";
  }
  return "unreadable header";
}

FrameRead ReadY4mFrame(std::FILE* in, const FrameFormat& format, int64_t number,
                       std::string* frameLine, uint8_t* data, std::string* error) {
  const std::string which = "frame " + std::to_string(number);
  switch (ReadLine(in, frameLine)) {
    case LineRead::kEnd:
      // The end of the input between two frames is the normal end of the stream, unless a read
      // error caused it.
      if (std::ferror(in)) {
        *error = which + ": read error";
        return FrameRead::kError;
      }
      return FrameRead::kEnd;
    case LineRead::kTruncated:
      *error = which + " is truncated: the input ends inside its FRAME header";
      return FrameRead::kError;
    case LineRead::kTooLong:
      *error = which + ": malformed FRAME header, no newline within " +
               std::to_string(kMaxY4mLine) + " bytes";
      return FrameRead::kError;
    case LineRead::kLine:
      break;
  }
  const std::string_view frame = "FRAME";
  // A line shorter than "FRAME" simply compares unequal. The second test refuses words such as
  // "FRAMES" but lets "FRAME" stand alone or be followed by fields.
  if (frameLine->compare(0, frame.size(), frame) != 0 ||
      (frameLine->size() > frame.size() && (*frameLine)[frame.size()] != ' ')) {
    *error = which + ": expected a FRAME header, found \"" + Printable(*frameLine) + "\"";
    return FrameRead::kError;
  }
  // Samples are read by count, so bytes that happen to equal a newline do no harm. A wrong frame
  // size would make the next FRAME line be looked for in the middle of the samples.
  const size_t got = std::fread(data, 1, format.frameBytes, in);
  if (got != format.frameBytes) {
    *error = which + " is truncated: " + std::to_string(got) + " of " +
             std::to_string(format.frameBytes) + " bytes";
    return FrameRead::kError;
  }
  return FrameRead::kFrame;
}

namespace {

// `line` with every field (text between spaces) after the first `skip` passed through `change`.
template <typename Change>
std::string EachField(std::string_view line, size_t skip, Change change) {
  std::string out;
  size_t at = 0, index = 0;
  // `<=` lets a trailing space yield one last empty field. Empty fields are copied and each space
  // is put back, so the spacing survives unchanged, and `change` may read field[0] without a
  // check.
  while (at <= line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    std::string_view field = line.substr(at, end - at);
    out += index++ < skip || field.empty() ? std::string(field) : change(field);
    if (end < line.size()) out += ' ';
    at = end + 1;
  }
  return out;
}

}  // namespace

std::string ProgressiveHeader(std::string_view line) {
  bool marked = false;
  std::string out = EachField(line, 1, [&](std::string_view field) {
    if (field[0] != 'I') return std::string(field);
    marked = true;
    return std::string("Ip");
  });
  return marked ? out : out + " Ip";
}

std::string ProgressiveFrameLine(std::string_view line) {
  return EachField(line, 1, [](std::string_view field) {
    // Presentation, temporal and spatial sampling: a frame shown once (or repeated as it was),
    // sampled at one time, progressive.
    if (field[0] != 'I' || field.size() != 4) return std::string(field);
    // "Itii" becomes "I1pp", while "I3pi" keeps its count and becomes "I3pp".
    const char shown = field[1] == '2' || field[1] == '3' ? field[1] : '1';
    return std::string("I") + shown + "pp";
  });
}

bool WriteY4mHeader(std::FILE* out, const Y4mHeader& header) {
  // True means that stdio took the bytes. They may still sit in its buffer, so a full disk can
  // show up as late as the flush or close.
  return std::fwrite(header.line.data(), 1, header.line.size(), out) == header.line.size() &&
         std::fputc('\n', out) != EOF;
}

bool WriteY4mFrame(std::FILE* out, const std::string& frameLine, const uint8_t* data,
                   size_t bytes) {
  // Same order as ReadY4mFrame reads: line, newline, samples. The chain stops at the first part
  // that fails, leaving a partial frame in the output.
  return std::fwrite(frameLine.data(), 1, frameLine.size(), out) == frameLine.size() &&
         std::fputc('\n', out) != EOF && std::fwrite(data, 1, bytes, out) == bytes;
}

}  // namespace rerezez::tool
