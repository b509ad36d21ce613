// The frei0r effect's whole update (conversions, kernel, alpha) on an RGBA frame with 15 taps,
// beside the 15-tap kernel alone on the same picture converted to the plug-in's samples. The
// effect is the built rerezez.so, loaded as a host loads it.
#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/frame.h"
#include "samples/picture.h"

extern "C" {
#include <frei0r.h>
}

namespace rerezez::bench {
namespace {

struct Frei0rBench {
  void* library = nullptr;
  decltype(&f0r_update) update = nullptr;
  decltype(&f0r_destruct) destruct = nullptr;
  f0r_instance_t instance = nullptr;
  std::vector<uint32_t> in, out;
  std::vector<PixelYC> src, dst;  // the picture as the kernel sees it
  ~Frei0rBench() {
    if (instance) destruct(instance);
    if (library) dlclose(library);
  }
};

// Opens the effect and makes an instance with 15 taps and packed arithmetic; nullptr when the
// effect cannot be loaded.
std::shared_ptr<Frei0rBench> Open(int32_t width, int32_t height) {
  auto bench = std::make_shared<Frei0rBench>();
  bench->library = dlopen(REREZEZ_FREI0R, RTLD_NOW | RTLD_LOCAL);
  if (bench->library == nullptr) return nullptr;
  auto construct =
      reinterpret_cast<decltype(&f0r_construct)>(dlsym(bench->library, "f0r_construct"));
  auto set = reinterpret_cast<decltype(&f0r_set_param_value)>(
      dlsym(bench->library, "f0r_set_param_value"));
  bench->update = reinterpret_cast<decltype(&f0r_update)>(dlsym(bench->library, "f0r_update"));
  bench->destruct =
      reinterpret_cast<decltype(&f0r_destruct)>(dlsym(bench->library, "f0r_destruct"));
  if (!construct || !set || !bench->update || !bench->destruct) return nullptr;
  bench->instance = construct(width, height);
  if (bench->instance == nullptr) return nullptr;
  double tap = 1.0, mmx = 1.0;  // tap 6: 15 lines
  set(bench->instance, &tap, 0);
  set(bench->instance, &mmx, 3);
  return bench;
}

}  // namespace

void RegisterFrei0rRows(BenchFrame& frame) {
  const std::shared_ptr<Frei0rBench> bench = Open(frame.width, frame.height);
  if (bench == nullptr) {
    RegisterRow(frame, "frei0r15", [] { return "rerezez.so could not be loaded"; });
    return;
  }
  const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  std::mt19937 random(15);
  bench->in.resize(pixels);
  for (uint32_t& pixel : bench->in) pixel = static_cast<uint32_t>(random());
  bench->out.assign(pixels, 0);
  bench->src.assign(pixels, PixelYC{});
  bench->dst.assign(pixels, PixelYC{});
  ToWork(InterleavedFormat(frame.width, frame.height, 8, 4),
         reinterpret_cast<const uint8_t*>(bench->in.data()), 0, frame.height,
         reinterpret_cast<int16_t*>(bench->src.data()));

  RegisterRow(frame, "frei0r15", [bench] {
    bench->update(bench->instance, 0.0, bench->in.data(), bench->out.data());
    benchmark::ClobberMemory();
    return static_cast<const char*>(nullptr);
  });
  RegisterRow(frame, "frei0r15_kernel", [bench, &frame] {
    const int32_t result = Smooth15Mmx(bench->dst.data(), bench->src.data(), frame.height, 0, 0,
                                       frame.width, frame.width);
    return result == 0 ? nullptr : "the kernel refused the frame";
  });
}

}  // namespace rerezez::bench
