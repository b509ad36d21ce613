/*
 * Turns a size text into a picture geometry, pushes raw frames from a stream through a loaded
 * filter's frame callback, and builds and renders the demo picture. Buffers are sized and indexed
 * from one Geometry, with rows spaced by its stride while only its width holds picture. Geometry
 * must therefore be valid before frames are counted or filtered, and control values must be chosen
 * before filtering. Failures come back as false with a reason, whereas a refused frame only has
 * its number recorded and the run continues.
 */
#include "host/frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

#include "host/png.h"
#include "samples/scene.h"

namespace rerezez::host {
namespace {

constexpr uint64_t kLargestFrame = 0x7FFFFFFF;  // bytes; the filter refuses anything larger

// Writes through `error` unconditionally, so callers must pass a real string; returning false lets
// them report and leave in one statement.
bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// A whole positive decimal number taken from the front of `text`.
bool TakeNumber(std::string_view* text, int32_t* value) {
  // from_chars takes no leading space or plus sign and reports a number too big for int32_t as an
  // error. It does accept a minus sign, so the test against 1 is what turns away "-5" as well as
  // "0".
  const char* end = text->data() + text->size();
  const auto [stop, problem] = std::from_chars(text->data(), end, *value);
  if (problem != std::errc() || stop == text->data() || *value < 1) return false;
  text->remove_prefix(static_cast<size_t>(stop - text->data()));
  return true;
}

}  // namespace

// For example, "720x480:736" gives width 720, height 480 and stride 736, so 6 * 736 * 480 =
// 2119680 bytes a frame. `*geometry` is assigned only after the last check, so a failure leaves
// the caller's value as it was.
bool ParseSize(std::string_view text, Geometry* geometry, std::string* error) {
  const std::string bad = "bad size '" + std::string(text) + "': ";
  std::string_view rest = text;
  Geometry g;
  if (!TakeNumber(&rest, &g.width) || rest.empty() || rest.front() != 'x')
    return Fail(error, bad + "expected WxH or WxH:STRIDE with positive numbers");
  rest.remove_prefix(1);
  if (!TakeNumber(&rest, &g.height))
    return Fail(error, bad + "expected WxH or WxH:STRIDE with positive numbers");
  // Without a ":STRIDE" part the lines are stored back to back.
  g.stride = g.width;
  if (!rest.empty()) {
    if (rest.front() != ':') return Fail(error, bad + "unexpected '" + std::string(rest) + "'");
    rest.remove_prefix(1);
    if (!TakeNumber(&rest, &g.stride) || !rest.empty())
      return Fail(error, bad + "the stride must be a positive number");
  }
  if (g.stride < g.width) return Fail(error, bad + "the stride is smaller than the width");
  if (g.FrameBytes() > kLargestFrame)
    return Fail(error, bad + "a frame of " + std::to_string(g.FrameBytes()) +
                           " bytes is larger than 2^31 - 1");
  *geometry = g;
  return true;
}

bool CountFrames(const std::string& path, const Geometry& geometry, uint64_t* frames,
                 std::string* error) {
  std::error_code problem;
  const auto status = std::filesystem::status(path, problem);
  if (problem) return Fail(error, "cannot open " + path + ": " + problem.message());
  if (!std::filesystem::is_regular_file(status)) return Fail(error, path + " is not a file");
  const uint64_t bytes = std::filesystem::file_size(path, problem);
  if (problem) return Fail(error, "cannot read " + path + ": " + problem.message());
  if (bytes == 0) return Fail(error, path + " holds no frame");
  // The division needs a nonzero frame size, so a default-constructed Geometry must not get here.
  if (bytes % geometry.FrameBytes() != 0)
    return Fail(error, path + ": the last frame is cut short (" + std::to_string(bytes) +
                           " bytes are not a whole number of " +
                           std::to_string(geometry.FrameBytes()) + "-byte frames)");
  *frames = bytes / geometry.FrameBytes();
  return true;
}

ControlValues DefaultValues(const FilterDescription& description) {
  ControlValues values;
  for (const TrackControl& t : description.tracks) values.tracks.push_back(t.defaultValue);
  for (const CheckControl& c : description.checks) values.checks.push_back(c.defaultValue);
  return values;
}

bool FilterFrames(const FilterDll& filter, const ControlValues& values, const Geometry& geometry,
                  std::istream& in, uint64_t frameCount, std::ostream& out,
                  std::vector<uint64_t>* refused, std::string* error) {
  const size_t bytes = static_cast<size_t>(geometry.FrameBytes());
  std::vector<uint8_t> picture(bytes), spare(bytes);
  for (uint64_t n = 1; n <= frameCount; ++n) {
    const std::string which = "frame " + std::to_string(n) + ": ";
    if (!in.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(bytes)))
      return Fail(error, which + "input ends after " + std::to_string(in.gcount()) + " of " +
                             std::to_string(bytes) + " bytes");
    std::memcpy(spare.data(), picture.data(), bytes);
    // The records are rebuilt for each frame because an accepted call exchanges the image
    // pointers; `picture` is thus the current image again at the start of the next call.
    FrameCall call = MakeFrameCall(values.tracks, values.checks, picture.data(), spare.data(),
                                   geometry.width, geometry.height, geometry.stride);
    const FrameCall before = call;
    const CallReport report = CallFrameCallback(filter, &call);
    if (!report.fault.empty())
      return Fail(error,
                  which + "the frame callback broke the calling convention: " + report.fault);
    // This check must come before the output is written: it establishes that the current-image
    // word still names one of the two buffers, which is dereferenced just below.
    const std::string changes = RecordChanges(before, call, report.result);
    if (!changes.empty()) return Fail(error, which + changes);
    if (report.result == 0) refused->push_back(n);
    // After an exchange this is `spare`, otherwise `picture`, so the address is taken from the
    // record.
    const uint8_t* current = PointerTo<const uint8_t>(call.frame[kCurrentImage]);
    if (!out.write(reinterpret_cast<const char*>(current), static_cast<std::streamsize>(bytes)))
      return Fail(error, which + "cannot write the output");
  }
  return true;
}

std::vector<int16_t> MakeInterlacedFrame(const Geometry& geometry) {
  const int32_t w = geometry.width, h = geometry.height;
  const std::vector<uint8_t> rgb = InterlacedScene(w, h);
  // Zero-filled, so the samples between width and stride stay 0.
  std::vector<int16_t> samples(size_t{3} * geometry.stride * h, 0);
  // Full-range YCbCr of the 601 primaries, luma 0..4096 and chroma within +-2048.
  auto sample = [](double code) { return static_cast<int16_t>(std::lround(code * 4096 / 255)); };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* c = &rgb[3 * (size_t{1} * y * w + x)];
      const double luma = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
      int16_t* pixel = &samples[3 * (size_t{1} * y * geometry.stride + x)];
      pixel[0] = sample(luma);
      // Blue difference, then red difference. The divisors scale them to half the code range: pure
      // blue has luma 29.07, and (255 - 29.07) / 1.772 = 127.5 becomes 2048.
      pixel[1] = sample((c[2] - luma) / 1.772);
      pixel[2] = sample((c[0] - luma) / 1.402);
    }
  return samples;
}

std::string LumaPng(const int16_t* samples, const Geometry& geometry) {
  std::vector<uint8_t> grey;
  grey.reserve(size_t{1} * geometry.width * geometry.height);
  for (int32_t y = 0; y < geometry.height; ++y)
    for (int32_t x = 0; x < geometry.width; ++x) {
      const int32_t luma = samples[3 * (size_t{1} * y * geometry.stride + x)];
      // Clamping comes first because samples outside 0..4096 would wrap in the cast to a byte:
      // 5000 gives 255 and -100 gives 0. The division truncates, so 2048 gives 127.
      grey.push_back(static_cast<uint8_t>(std::clamp(luma, 0, 4096) * 255 / 4096));
    }
  return GreyPng(grey, geometry.width, geometry.height);
}

}  // namespace rerezez::host
