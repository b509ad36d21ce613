/*
 * Filters copies of one synthetic interlaced frame at each filter length, saves the results as PNG
 * files and reports how much combing each length leaves. RunDemo drives the rest: it builds the
 * source once, then for each length filters a fresh copy, saves it alone and beside the source,
 * and measures it. Errors travel as strings in which empty means success; the first one ends the
 * loop and becomes exit status 1.
 */
#include "tools/demo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "controls/controls.h"
#include "samples/scene.h"

namespace rerezez::tool {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180;
constexpr int32_t kZoom = 2;

// Returns an empty string on success, otherwise the path and a reason. Encoding happens in memory
// first, so a picture that cannot be encoded leaves an existing file untouched.
std::string Save(const PngPicture& picture, const std::filesystem::path& path) {
  std::vector<uint8_t> file;
  std::string error = WritePng(picture, &file);
  if (!error.empty()) return path.string() + ": " + error;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return path.string() + ": " + std::strerror(errno);
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // The close comes first in the condition so that it also runs after a short write; buffered
  // bytes may fail only here.
  if (std::fclose(out) != 0 || !written) return path.string() + ": write failed";
  return "";
}

}  // namespace

PngPicture DemoPicture() {
  PngPicture p = NewPngPicture(kWidth, kHeight, 8, 3);
  p.pixels = InterlacedScene(kWidth, kHeight);
  return p;
}

double CombEnergy(const PngPicture& picture) {
  const FrameFormat& f = picture.format;
  const size_t rowBytes = f.planes[0].rowBytes;
  const bool wide = f.depth > 8;
  auto sample = [&](int32_t y, int32_t x, int32_t c) -> double {
    const uint8_t* at = picture.pixels.data() + static_cast<size_t>(y) * rowBytes +
                        (static_cast<size_t>(x) * picture.channels + c) * (wide ? 2 : 1);
    // Samples deeper than 8 bits are read low byte first.
    return wide ? at[0] | at[1] << 8 : at[0];
  };
  // Two or four channels leave the last one out of the mean.
  const int32_t colours = picture.channels >= 3 ? 3 : 1;
  double sum = 0;
  int64_t count = 0;
  // The first and last lines lack a neighbour; under three lines nothing is counted and the result
  // is 0.
  for (int32_t y = 1; y + 1 < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) {
      for (int32_t c = 0; c < colours; ++c) {
        const double a = (2 * sample(y, x, c) - sample(y - 1, x, c) - sample(y + 1, x, c)) / 4;
        sum += a * a;
        ++count;
      }
    }
  }
  return count ? sum / static_cast<double>(count) : 0;
}

// The right picture must also share the left one's depth, channels and row size, because one
// offset reads both.
PngPicture SideBySide(const PngPicture& left, const PngPicture& right, int32_t zoom) {
  constexpr int32_t kGap = 8;
  const int32_t w = left.format.width, h = left.format.height, channels = left.channels;
  const size_t bytes = left.format.depth > 8 ? 2 : 1;
  const size_t pixelBytes = bytes * static_cast<size_t>(channels);
  PngPicture out = NewPngPicture(2 * w * zoom + kGap, h * zoom, left.format.depth, channels);
  const size_t outRow = out.format.planes[0].rowBytes, inRow = left.format.planes[0].rowBytes;
  std::fill(out.pixels.begin(), out.pixels.end(), uint8_t{24});
  for (int32_t y = 0; y < h * zoom; ++y) {
    for (int32_t x = 0; x < w * zoom; ++x) {
      // Integer division repeats pixels: at zoom 2, output columns 0 and 1 both read input column
      // 0.
      const size_t from = static_cast<size_t>(y / zoom) * inRow + (x / zoom) * pixelBytes;
      uint8_t* row = out.pixels.data() + static_cast<size_t>(y) * outRow;
      std::memcpy(row + x * pixelBytes, left.pixels.data() + from, pixelBytes);
      std::memcpy(row + (w * zoom + kGap + x) * pixelBytes, right.pixels.data() + from, pixelBytes);
    }
  }
  return out;
}

int RunDemo(const std::string& folder, std::FILE* report) {
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    std::fprintf(stderr, "rerezez: %s: cannot create the folder: %s\n", folder.c_str(),
                 failure.message().c_str());
    return 1;
  }
  const std::filesystem::path dir = folder;
  const PngPicture source = DemoPicture();
  std::string error = Save(source, dir / "source.png");
  const double before = CombEnergy(source);
  // Lines that fit a terminal: the folder once, then file names.
  std::fprintf(report,
               "A synthetic interlaced frame, two fields of a moving scene, in %s;\n"
               "comb energy, the mean of ((2 x - above - below) / 4)^2, after every filter "
               "length:\n"
               "  source:  %5.1f%19s%s\n",
               folder.c_str(), before, "", "source.png");
  WorkBuffers buffers;
  for (int32_t tap = 0; tap <= kTracks[kTapTrack].maximum && error.empty(); ++tap) {
    // The filter works in place, so each length starts from the source; otherwise the smoothing
    // would accumulate.
    PngPicture filtered = source;
    const FilterSettings settings{SelectKernel(tap, 1), 0, 0};
    if (settings.kernel == nullptr ||
        !FilterFrame(filtered.format, settings, filtered.pixels.data(), &buffers)) {
      error = "the kernel refused the demo picture";
      break;
    }
    char name[64];
    std::snprintf(name, sizeof name, "filtered-%02d-taps.png", 2 * tap + 3);
    // The path copies the name before the buffer is reused below.
    const std::filesystem::path filteredPath = dir / name;
    std::snprintf(name, sizeof name, "compare-%02d-taps.png", 2 * tap + 3);
    const std::filesystem::path comparePath = dir / name;
    error = Save(filtered, filteredPath);
    if (error.empty()) error = Save(SideBySide(source, filtered, kZoom), comparePath);
    const double after = CombEnergy(filtered);
    std::fprintf(report, "  %2d taps: %5.1f, %5.1f%% removed   %s  %s\n", 2 * tap + 3, after,
                 before > 0 ? 100 * (1 - after / before) : 0.0, filteredPath.filename().c_str(),
                 comparePath.filename().c_str());
  }
  std::fprintf(report,
               "compare-*: before | after; shorter filters smooth more, longer ones keep more "
               "detail.\n");
  if (!error.empty()) {
    std::fprintf(stderr, "rerezez: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace rerezez::tool
