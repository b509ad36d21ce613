// rerezez.so: the plug-in's vertical smoothing as a frei0r filter for ffmpeg and the MLT
// editors. Each frame's red, green and blue go through the plug-in's sample scale and the
// kernel it would pick for the same controls, exactly as the rerezez tool filters an RGBA
// picture; alpha is copied. Only the frei0r functions are visible (exports.map).
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "controls/controls.h"
#include "frei0r/parameters.h"
#include "product.h"
#include "samples/picture.h"

// The header declares the functions without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

namespace {

using namespace rerezez::frei0r;

// Hosts hand every parameter as a number from 0 to 1; each maps onto the editor's control.
const f0r_param_info_t kParams[kParamCount] = {
    {"tap", F0R_PARAM_DOUBLE,
     "Filter length, 0 to 1 for the editor's tap 0 to 6 (3 to 15 lines): tap = round(value * 6)"},
    {"top", F0R_PARAM_DOUBLE,
     "Lines left unfiltered at the top, 0 to 1 for 0 to 64: lines = round(value * 64)"},
    {"bottom", F0R_PARAM_DOUBLE,
     "Lines left unfiltered at the bottom, 0 to 1 for 0 to 64: lines = round(value * 64)"},
    {"mmx", F0R_PARAM_BOOL, "Packed arithmetic that saturates (on from 0.5), as the editor's MMX"},
};

// MLT's slice threads call f0r_update on one instance from several threads at once, each on
// its own band of the frame. The instance's buffers serve one call at a time: the call that
// claims them through `busy` uses them; a call that finds them claimed works in buffers of its
// own for that frame.
struct Instance {
  rerezez::FrameFormat format;
  rerezez::WorkBuffers buffers;
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  double values[kParamCount];  // as set, within 0..1
};

int32_t Position(const Instance& instance, Param p) {
  return PositionOf(p, instance.values[p]);
}

}  // namespace

extern "C" {

int f0r_init() {
  return 1;
}

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  info->name = REREZEZ_FILTER_NAME;
  info->author = REREZEZ_AUTHOR;
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = REREZEZ_VERSION_MAJOR;
  info->minor_version = REREZEZ_VERSION_MINOR;
  info->num_params = kParamCount;
  info->explanation = "Vertical smoothing of interlaced pictures over 3 to 15 lines";
}

void f0r_get_param_info(f0r_param_info_t* info, int index) {
  if (index >= 0 && index < kParamCount) *info = kParams[index];
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  if (!rerezez::SizeIsSane(width, height)) return nullptr;
  Instance* instance = new (std::nothrow) Instance;
  if (instance == nullptr) return nullptr;
  instance->format =
      rerezez::InterleavedFormat(static_cast<int32_t>(width), static_cast<int32_t>(height), 8, 4);
  for (int p = 0; p < kParamCount; ++p)
    instance->values[p] = static_cast<double>(DefaultPosition(p)) / LastPosition(p);
  try {
    rerezez::ReserveWork(instance->format, &instance->buffers);
  } catch (const std::bad_alloc&) {
    delete instance;
    return nullptr;
  }
  return instance;
}

void f0r_destruct(f0r_instance_t instance) {
  delete static_cast<Instance*>(instance);
}

// Values outside 0..1 are taken as the nearest end; a value that is not a number is ignored.
void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance == nullptr || param == nullptr || index < 0 || index >= kParamCount) return;
  const double value = *static_cast<const double*>(param);
  if (std::isnan(value)) return;
  static_cast<Instance*>(instance)->values[index] = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
  if (instance == nullptr || param == nullptr || index < 0 || index >= kParamCount) return;
  *static_cast<double*>(param) = static_cast<const Instance*>(instance)->values[index];
}

void f0r_update(f0r_instance_t instance, double, const uint32_t* inframe, uint32_t* outframe) {
  if (instance == nullptr || inframe == nullptr || outframe == nullptr) return;
  Instance& i = *static_cast<Instance*>(instance);
  const rerezez::FilterSettings settings{
      rerezez::SelectKernel(Position(i, kTap), Position(i, kMmx)), Position(i, kTop),
      Position(i, kBottom)};
  const auto* in = reinterpret_cast<const uint8_t*>(inframe);
  auto* out = reinterpret_cast<uint8_t*>(outframe);
  // The instance's buffers were sized for this frame in f0r_construct: a call that claims them
  // allocates nothing. The kernels refuse no call of a sane frame; should one, or should memory
  // for a concurrent call's own buffers run out, the host gets the frame unchanged.
  const bool claimed = !i.busy.test_and_set(std::memory_order_acquire);
  bool filtered = false;
  if (claimed) {
    filtered = rerezez::FilterFrame(i.format, settings, in, out, &i.buffers);
    i.busy.clear(std::memory_order_release);
  } else {
    try {
      rerezez::WorkBuffers own;
      filtered = rerezez::FilterFrame(i.format, settings, in, out, &own);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!filtered && in != out) std::memcpy(out, in, i.format.frameBytes);
}

void f0r_update2(f0r_instance_t instance, double time, const uint32_t* inframe1, const uint32_t*,
                 const uint32_t*, uint32_t* outframe) {
  f0r_update(instance, time, inframe1, outframe);
}

}  // extern "C"
