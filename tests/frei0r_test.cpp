// The frei0r functions of rerezez.so, loaded as the hosts load it: plug-in and parameter
// information, parameter values, frames of many sizes against the conversions and kernel that the
// tool uses, refused sizes, and instances running on several threads at once, one instance
// among them called from several threads at once as MLT's slice threads call it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "controls/controls.h"
#include "frei0r/parameters.h"
#include "product.h"
#include "samples/picture.h"
#include "tests/frei0r_effect.h"

namespace rerezez {
namespace {

using testing::Effect;

class Frei0r : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testing::LoadEffect(REREZEZ_FREI0R, &effect_));
    ASSERT_EQ(effect_.init(), 1);
  }
  static Effect effect_;
};
Effect Frei0r::effect_;

// The settings of one run: the four parameters as a host passes them, and the controls they
// stand for.
struct Settings {
  double tap, top, bottom, mmx;
  int32_t tapIndex, topLines, bottomLines, useMmx;
};

void SetAll(const Effect& e, f0r_instance_t instance, const Settings& s) {
  const double values[4] = {s.tap, s.top, s.bottom, s.mmx};
  for (int i = 0; i < 4; ++i) e.set(instance, const_cast<double*>(&values[i]), i);
}

std::vector<uint32_t> RandomFrame(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  for (uint32_t& pixel : frame) pixel = static_cast<uint32_t>(random());
  return frame;
}

// The frame as the tool filters an RGBA picture with the same controls.
std::vector<uint32_t> ToolResult(const std::vector<uint32_t>& in, int32_t width, int32_t height,
                                 const Settings& s) {
  std::vector<uint32_t> out = in;
  WorkBuffers buffers;
  const FilterSettings settings{SelectKernel(s.tapIndex, s.useMmx), s.topLines, s.bottomLines};
  EXPECT_TRUE(FilterFrame(InterleavedFormat(width, height, 8, 4), settings,
                          reinterpret_cast<uint8_t*>(out.data()), &buffers));
  return out;
}

const Settings kSettings[] = {
    {0.0, 0.0, 0.0, 1.0, 0, 0, 0, 1},
    {1.0, 0.0, 0.0, 1.0, 6, 0, 0, 1},
    {0.5, 0.1, 0.2, 0.0, 3, 6, 13, 0},
    {0.34, 0.0, 1.0, 0.5, 2, 0, 64, 1},
    {5.0 / 6, 0.5, 3.0 / 64, 0.49, 5, 32, 3, 0},
    {0.08, 1.0, 1.0, 1.0, 0, 64, 64, 1},
    // Each side of the rounding a host's slider lands on: the explanations promise
    // round(value * 6), round(value * 64) and on from 0.5.
    {1.49 / 6, 0.49 / 64, 63.51 / 64, 0.5, 1, 0, 64, 1},
    {1.51 / 6, 0.51 / 64, 62.49 / 64, 0.4999, 2, 1, 62, 0},
    // Exactly between two steps: the higher one.
    {2.5 / 6, 0.5 / 64, 63.5 / 64, 0.5, 3, 1, 64, 1},
    {5.5 / 6, 31.5 / 64, 0.5 / 64, 0.5, 6, 32, 1, 1},
};

// Each parameter at every midpoint between two positions of its control and just below it, and at
// its ends; the MMX box at 0.5 and just below. (The pictures of the effect cannot show the box:
// 8-bit samples never reach the values where the packed and the plain arithmetic differ.)
TEST(Frei0rParameters, ValuesAtAndJustBelowEachStepGiveTheirPositions) {
  using namespace rerezez::frei0r;
  for (int p = 0; p < kParamCount; ++p) {
    const int32_t last = LastPosition(p);
    EXPECT_EQ(PositionOf(p, 0.0), 0) << p;
    EXPECT_EQ(PositionOf(p, 1.0), last) << p;
    for (int32_t step = 0; step < last; ++step) {
      const double between = p == kMmx ? 0.5 : (step + 0.5) / last;
      EXPECT_EQ(PositionOf(p, between), step + 1) << p << " at " << between;
      // (one ulp below can round back up to the midpoint in the product)
      const double below = p == kMmx ? std::nextafter(0.5, 0.0) : between - 1e-9;
      EXPECT_EQ(PositionOf(p, below), step) << p << " below " << between;
    }
  }
  EXPECT_EQ(LastPosition(kTap), 6);
  EXPECT_EQ(LastPosition(kTop), 64);
  EXPECT_EQ(LastPosition(kBottom), 64);
}

TEST_F(Frei0r, PluginAndParameterInformation) {
  f0r_plugin_info_t info{};
  effect_.pluginInfo(&info);
  EXPECT_STREQ(info.name, "Ridizozu");
  EXPECT_STREQ(info.author, "Dezurer");
  EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
  EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
  EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
  EXPECT_EQ(info.major_version, REREZEZ_VERSION_MAJOR);
  EXPECT_EQ(info.minor_version, REREZEZ_VERSION_MINOR);
  ASSERT_EQ(info.num_params, 4);
  ASSERT_NE(info.explanation, nullptr);
  const char* const names[] = {"tap", "top", "bottom", "mmx"};
  const int types[] = {F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_BOOL};
  for (int i = 0; i < 4; ++i) {
    f0r_param_info_t param{};
    effect_.paramInfo(&param, i);
    EXPECT_STREQ(param.name, names[i]);
    EXPECT_EQ(param.type, types[i]) << names[i];
    EXPECT_NE(param.explanation, nullptr) << names[i];
  }
}

TEST_F(Frei0r, ParametersStartAtTheEditorsDefaultsAndKeepWhatWasSet) {
  f0r_instance_t instance = effect_.construct(16, 8);
  ASSERT_NE(instance, nullptr);
  const double defaults[] = {0.0, 0.0, 0.0, 1.0};
  for (int i = 0; i < 4; ++i) {
    double value = -1;
    effect_.get(instance, &value, i);
    EXPECT_EQ(value, defaults[i]) << "parameter " << i;
  }
  // Values within 0..1 come back exactly; others as the nearest end; not-a-number is ignored.
  struct Case {
    double set, got;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{0.0, 0.0},           {1.0, 1.0},   {1.0 / 6, 1.0 / 6}, {0.3, 0.3},
                        {5.0 / 64, 5.0 / 64}, {0.49, 0.49}, {-0.5, 0.0},        {7.0, 1.0},
                        {0.25, 0.25},         {nan, 0.25}};
  for (int i = 0; i < 4; ++i)
    for (const Case& c : cases) {
      effect_.set(instance, const_cast<double*>(&c.set), i);
      double value = -1;
      effect_.get(instance, &value, i);
      EXPECT_EQ(value, c.got) << "parameter " << i << " set to " << c.set;
    }
  effect_.destruct(instance);
}

TEST_F(Frei0r, FramesOfAnySizeComeOutAsFromTheTool) {
  struct Size {
    int32_t width, height;
  };
  // 1x1, odd sizes, one line, and heights around the strips the conversions work in.
  const Size sizes[] = {{1, 1}, {7, 3}, {37, 23}, {1, 9}, {333, 1}, {13, 129}, {41, 300}};
  for (const Size& size : sizes) {
    f0r_instance_t instance = effect_.construct(size.width, size.height);
    ASSERT_NE(instance, nullptr);
    for (const Settings& s : kSettings) {
      SetAll(effect_, instance, s);
      const std::vector<uint32_t> in = RandomFrame(size.width, size.height, size.height);
      const std::vector<uint32_t> expected = ToolResult(in, size.width, size.height, s);
      std::vector<uint32_t> out(in.size(), 0xA5A5A5A5);
      effect_.update(instance, 0.0, in.data(), out.data());
      ASSERT_EQ(out, expected) << size.width << "x" << size.height << " tap " << s.tap;
      std::vector<uint32_t> out2(in.size(), 0);
      effect_.update2(instance, 0.0, in.data(), nullptr, nullptr, out2.data());
      ASSERT_EQ(out2, expected) << "f0r_update2";
      std::vector<uint32_t> same = in;  // a host may hand one buffer as both frames
      effect_.update(instance, 0.0, same.data(), same.data());
      ASSERT_EQ(same, expected) << "in place";
      for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i] >> 24, in[i] >> 24) << "alpha";
    }
    effect_.destruct(instance);
  }
}

TEST_F(Frei0r, SizesItCannotHoldAreRefused) {
  const unsigned int huge = std::numeric_limits<unsigned int>::max();
  const unsigned int sizes[][2] = {{0, 8},      {8, 0},      {huge, 8},    {8, huge},
                                   {32769, 16}, {16, 32769}, {8192, 8192}, {huge, huge}};
  for (const auto& size : sizes)
    EXPECT_EQ(effect_.construct(size[0], size[1]), nullptr) << size[0] << "x" << size[1];
  f0r_instance_t largest = effect_.construct(7680, 4320);
  EXPECT_NE(largest, nullptr);
  effect_.destruct(largest);
}

TEST_F(Frei0r, InstancesRunOnSeveralThreadsAtOnce) {
  // Each thread owns an instance with its own size and settings and filters frames repeatedly;
  // every frame must equal the tool's result.
  constexpr int kThreads = 6;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &failures] {
      const int32_t width = 40 + 17 * t, height = 150 + 31 * t;
      const Settings& s = kSettings[t % std::size(kSettings)];
      f0r_instance_t instance = effect_.construct(width, height);
      if (instance == nullptr) {
        failures[t] = -1;
        return;
      }
      SetAll(effect_, instance, s);
      for (int frame = 0; frame < 8; ++frame) {
        const std::vector<uint32_t> in = RandomFrame(width, height, 100 * t + frame);
        std::vector<uint32_t> out(in.size());
        effect_.update(instance, frame / 25.0, in.data(), out.data());
        if (out != ToolResult(in, width, height, s)) ++failures[t];
      }
      effect_.destruct(instance);
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST_F(Frei0r, OneInstanceServesSeveralThreadsAtOnce) {
  // MLT's slice threads: one instance, constructed at the height of a band, updated from
  // several threads at once, each with its own band. Each band must come out as the tool
  // filters it alone, whichever call gets the instance's buffers.
  constexpr int kThreads = 4;
  constexpr int32_t kWidth = 97, kHeight = 120;
  // A copy that the threads capture: a reference to the constant table would need no capture.
  const Settings s = kSettings[2];
  f0r_instance_t instance = effect_.construct(kWidth, kHeight);
  ASSERT_NE(instance, nullptr);
  SetAll(effect_, instance, s);
  std::atomic<int> waiting{kThreads};
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &s, &waiting, &failures, instance] {
      const std::vector<uint32_t> in = RandomFrame(kWidth, kHeight, 7 + t);
      const std::vector<uint32_t> expected = ToolResult(in, kWidth, kHeight, s);
      std::vector<uint32_t> out(in.size());
      // All start together, so that the calls overlap.
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      for (int frame = 0; frame < 40; ++frame) {
        effect_.update(instance, frame / 25.0, in.data(), out.data());
        if (out != expected) ++failures[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  effect_.destruct(instance);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace rerezez
