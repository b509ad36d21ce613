#include "samples/scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace rerezez {
namespace {

constexpr double kSceneWidth = 320, kSceneHeight = 180;

struct Colour {
  double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene at one point of the 320x180 scene and one field time (0 or 1).
Colour Scene(double x, double y, int32_t field) {
  const double pi = 3.14159265358979;
  Colour c = y < 120 ? Mix({0.50, 0.66, 0.88}, {0.86, 0.90, 0.95}, y / 120)
                     : Mix({0.40, 0.50, 0.32}, {0.30, 0.38, 0.24}, (y - 120) / 60);
  // Static stripes that get finer to the right, up to 0.45 cycles per pixel.
  if (y >= 10 && y < 40) {
    const double v = 0.5 + 0.45 * std::cos(2 * pi * 0.45 * x * x / (2 * kSceneWidth));
    c = {v, v, v};
  }
  // A static fence of thin posts.
  if (y >= 128 && y < 170 && std::fmod(x, 6.0) < 2) c = {0.30, 0.20, 0.12};
  // A ball moving right and a striped box moving left, a few pixels per field.
  const double bx = 70 + 7.0 * field, by = 84, radius = 26;
  if ((x - bx) * (x - bx) + (y - by) * (y - by) < radius * radius) c = {0.85, 0.15, 0.12};
  const double left = 205 - 9.0 * field;
  if (x >= left && x < left + 64 && y >= 58 && y < 112)
    c = std::fmod(x - left, 4.0) < 1 ? Colour{0.10, 0.10, 0.10} : Colour{0.95, 0.82, 0.20};
  return c;
}

uint8_t Code(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
}

}  // namespace

std::vector<uint8_t> InterlacedScene(int32_t width, int32_t height) {
  const double sx = kSceneWidth / width, sy = kSceneHeight / height;
  constexpr int kSubsamples = 4;  // across only: the lines stay sharp, as a camera's fields do
  std::vector<uint8_t> pixels(size_t{3} * width * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      Colour sum{0, 0, 0};
      for (int s = 0; s < kSubsamples; ++s) {
        const Colour c = Scene((x + (s + 0.5) / kSubsamples) * sx, (y + 0.5) * sy, y & 1);
        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
      }
      uint8_t* px = pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
      px[0] = Code(sum.r / kSubsamples);
      px[1] = Code(sum.g / kSubsamples);
      px[2] = Code(sum.b / kSubsamples);
    }
  }
  return pixels;
}

}  // namespace rerezez
