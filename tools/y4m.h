// YUV4MPEG2 streams: a header line, then frames, each a "FRAME" line and the planes one after
// the other. The header and every frame line are carried to the output byte for byte, so the
// output has the input's format, rate, aspect, colour range and comments; only the interlacing
// of a stream with filtered lines is marked progressive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "samples/picture.h"

namespace rerezez::tool {

// Lines longer than this (the newline not found within it) are malformed.
constexpr size_t kMaxY4mLine = 4096;

struct Y4mHeader {
  std::string line;    // without its newline
  std::string chroma;  // the C field's value, "420jpeg" when the field is absent
  FrameFormat format;
};

// The colour formats understood, for messages.
extern const char kY4mSupported[];

// Parses a header line without its newline. Returns "" or what is wrong.
std::string ParseY4mHeader(std::string_view line, Y4mHeader* header);

// Reads and parses the header line. Returns "" or what is wrong.
std::string ReadY4mHeader(std::FILE* in, Y4mHeader* header);

enum class FrameRead { kFrame, kEnd, kError };

// Reads frame number `number` (counted from 1, for messages): its FRAME line, without the
// newline, into `frameLine` and its samples into `data` (format.frameBytes bytes). kEnd when the
// stream ends cleanly before the frame; kError with `error` set when anything is wrong.
FrameRead ReadY4mFrame(std::FILE* in, const FrameFormat& format, int64_t number,
                       std::string* frameLine, uint8_t* data, std::string* error);

// A filtered stream's header line and FRAME lines, marked progressive: the smoothed fields are
// one picture. The header's I field becomes Ip (added where there is none); a frame's own
// I field (presentation, temporal, spatial) becomes I1pp, or I2pp and I3pp for a frame shown
// twice or three times. Every other field stays as it is.
std::string ProgressiveHeader(std::string_view line);
std::string ProgressiveFrameLine(std::string_view line);

// Writes the header line or one frame. False when the output refused.
bool WriteY4mHeader(std::FILE* out, const Y4mHeader& header);
bool WriteY4mFrame(std::FILE* out, const std::string& frameLine, const uint8_t* data, size_t bytes);

}  // namespace rerezez::tool
