// The shipped rerezez.auf loaded by the host stand-in and called as the editor calls it: its
// descriptor byte for byte, the frame callback against the kernels built here, its refusals, and
// the calling convention under every stack alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/filter_host.h"
#include "host/guarded_call.h"
#include "kernels/paths.h"
#include "tests/expected_descriptor.h"
#include "tests/first_difference.h"
#include "tests/fixtures/host/shipped_dll.h"
#include "tests/refusals.h"
#include "tests/support.h"

namespace rerezez::host {
namespace {

using rerezez::testing::FirstDifference;
using rerezez::testing::GuardedImage;
using rerezez::testing::kRefusalPictureSamples;
using rerezez::testing::kRefusals;
using rerezez::testing::RandomSamples;
using rerezez::testing::Refusal;

constexpr uint32_t kStackOffsets[] = {0, 4, 8, 12};

// `count` words at `address`, which must lie inside the DLL.
std::vector<uint32_t> WordsAt(const FilterDll& f, uint32_t address, uint32_t count) {
  if (!InsideImage(*f.dll, address, 4 * count)) {
    ADD_FAILURE() << "address 0x" << std::hex << address << " does not hold " << std::dec << count
                  << " words inside the DLL";
    return std::vector<uint32_t>(count, 0xDEADBEEF);
  }
  const uint32_t* p = PointerTo<const uint32_t>(address);
  return std::vector<uint32_t>(p, p + count);
}

// The bytes at `address` are exactly `expected` followed by NUL.
void ExpectCString(const FilterDll& f, uint32_t address, const std::string& expected) {
  const uint32_t bytes = static_cast<uint32_t>(expected.size()) + 1;
  ASSERT_TRUE(InsideImage(*f.dll, address, bytes)) << "string \"" << expected << "\"";
  EXPECT_EQ(std::memcmp(PointerTo<const char>(address), expected.c_str(), bytes), 0)
      << "string at 0x" << std::hex << address << " is not \"" << expected << "\" and NUL";
}

TEST(ShippedDescriptor, HoldsEveryWordByteForByte) {
  using namespace rerezez::testing;
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  static_assert(kDescriptorWords == kExpectedDescriptorWords);
  const std::vector<uint32_t> w = WordsAt(*f, f->description.address, kDescriptorWords);

  EXPECT_EQ(w[kFlags], kExpectedFlags);
  for (const int i : kExpectedZeroWords) EXPECT_EQ(w[i], 0u) << "word " << i;
  ASSERT_EQ(w[kTrackCount], std::size(kExpectedTracks));
  ASSERT_EQ(w[kCheckCount], std::size(kExpectedChecks));

  ExpectCString(*f, w[kName], kExpectedName);
  ExpectCString(*f, w[kInformation], kExpectedInformation);
  const std::vector<uint32_t> trackNames = WordsAt(*f, w[kTrackNames], 3);
  const std::vector<uint32_t> defaults = WordsAt(*f, w[kTrackDefaults], 3);
  const std::vector<uint32_t> minima = WordsAt(*f, w[kTrackMinima], 3);
  const std::vector<uint32_t> maxima = WordsAt(*f, w[kTrackMaxima], 3);
  for (size_t i = 0; i < std::size(kExpectedTracks); ++i) {
    const ExpectedTrack& t = kExpectedTracks[i];
    ExpectCString(*f, trackNames[i], t.label);
    EXPECT_EQ(static_cast<int32_t>(defaults[i]), t.defaultValue) << "track " << i;
    EXPECT_EQ(static_cast<int32_t>(minima[i]), t.minimum) << "track " << i;
    EXPECT_EQ(static_cast<int32_t>(maxima[i]), t.maximum) << "track " << i;
  }
  ExpectCString(*f, WordsAt(*f, w[kCheckNames], 1)[0], kExpectedChecks[0].label);
  EXPECT_EQ(static_cast<int32_t>(WordsAt(*f, w[kCheckDefaults], 1)[0]),
            kExpectedChecks[0].defaultValue);
  // Defaults and minima are two arrays that do not overlap, not one array named twice.
  const uint32_t low = std::min(w[kTrackDefaults], w[kTrackMinima]);
  const uint32_t high = std::max(w[kTrackDefaults], w[kTrackMinima]);
  EXPECT_GE(high - low, 12u);

  EXPECT_TRUE(InsideCode(*f->dll, w[kFrameCallback]));
}

TEST(ShippedDescriptor, IsListedAsTheEditorShowsIt) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->dll->moduleName, "rerezez.auf");
  const FilterDescription& d = f->description;
  ASSERT_EQ(d.tracks.size(), 3u);
  ASSERT_EQ(d.checks.size(), 1u);
  for (size_t i = 0; i < d.tracks.size(); ++i)
    EXPECT_EQ(DecodeCp932(d.tracks[i].label), rerezez::testing::kExpectedTracks[i].utf8);
  EXPECT_EQ(d.tracks[0].maximum + 1, 7) << "one tap position per kernel of a variant";
}

// GetFilterTable and the entry point keep to their conventions however the stack is aligned,
// and GetFilterTable always gives the same descriptor.
TEST(ShippedEntryPoints, KeepToTheConventionAtEveryStackOffset) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  const uint32_t base = AddressOf(f->dll->base);
  for (const uint32_t offset : kStackOffsets) {
    SCOPED_TRACE("esp mod 16 = " + std::to_string(offset));
    const CallReport table = GuardedCall(f->getFilterTable, {}, {.stackOffset = offset});
    EXPECT_EQ(table.fault, "");
    EXPECT_EQ(table.result, f->description.address);
    for (const uint32_t reason : {2u, 3u}) {  // thread attach and detach
      const uint32_t args[3] = {base, reason, 0};
      const CallReport entry =
          GuardedCall(f->dll->entryPoint, args, {.stackOffset = offset, .calleePops = true});
      EXPECT_EQ(entry.fault, "") << "reason " << reason;
    }
  }
}

// The x87 check is not vacuous: a callee that runs no EMMS leaves the caller's MMX state seen.
TEST(ShippedEntryPoints, DirtyX87StateIsSeenAfterACallThatDoesNotClearIt) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  const CallReport report = GuardedCall(f->getFilterTable, {}, {.dirtyX87 = true});
  EXPECT_NE(report.tagWord, 0xFFFF);
  EXPECT_NE(report.fault.find("x87"), std::string::npos) << report.fault;
}

// A picture and the spare buffer the editor hands over with it.
struct Frame {
  int32_t width, height, stride;
  std::vector<int16_t> current, spare;
};

Frame RandomFrame(std::mt19937& rng, int32_t width, int32_t height, int32_t stride) {
  const size_t samples = size_t{3} * stride * (height > 0 ? height : 0);
  return {width, height, stride, RandomSamples(rng, samples), RandomSamples(rng, samples)};
}

// What the kernels built here leave in the spare buffer.
std::vector<int16_t> Expected(int tap, int mmx, const Frame& frame, int32_t top, int32_t bottom) {
  std::vector<int16_t> dst = frame.spare;
  const int32_t result =
      SmoothOnPath(rerezez::Path::Plain, tap, mmx == 1, reinterpret_cast<PixelYC*>(dst.data()),
                   reinterpret_cast<const PixelYC*>(frame.current.data()), frame.height, top,
                   bottom, frame.stride, frame.width);
  EXPECT_EQ(result, 0) << "the reference refused the call";
  return dst;
}

struct CallOutcome {
  CallReport report;
  std::string recordChanges;
};

// Calls the frame callback on `frame` with the given controls, as the editor would.
CallOutcome Filter(const FilterDll& f, Frame* frame, int32_t tap, int32_t top, int32_t bottom,
                   int32_t mmx, const CallConditions& conditions = {}) {
  FrameCall call = MakeFrameCall({tap, top, bottom}, {mmx}, frame->current.data(),
                                 frame->spare.data(), frame->width, frame->height, frame->stride);
  const FrameCall before = call;
  CallOutcome outcome;
  outcome.report = CallFrameCallback(f, &call, conditions);
  outcome.recordChanges = RecordChanges(before, call, outcome.report.result);
  return outcome;
}

// Every tap and variant on random full-range pictures of random geometry and bands, under every
// stack alignment, against the kernels built here.
TEST(ShippedFrameCallback, FiltersLikeTheKernelsForEveryTapAndVariant) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  std::mt19937 rng(2024);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int tap = 0; tap <= 6; ++tap)
    for (int mmx = 0; mmx <= 1; ++mmx)
      for (int trial = 0; trial < 8; ++trial) {
        const int32_t height = pick(1, 40), stride = pick(1, 24), width = pick(0, stride);
        const int32_t top = pick(-2, height / 2 + 1), bottom = pick(-2, height / 2 + 1);
        const CallConditions conditions = {.stackOffset = kStackOffsets[trial % 4],
                                           .dirtyX87 = mmx == 1 && trial % 2 == 1};
        char trace[160];
        std::snprintf(trace, sizeof trace,
                      "tap %d mmx %d: %dx%d stride %d, bands %d and %d, esp mod 16 = %u", tap, mmx,
                      width, height, stride, top, bottom, conditions.stackOffset);
        SCOPED_TRACE(trace);

        Frame frame = RandomFrame(rng, width, height, stride);
        const Frame original = frame;
        const std::vector<int16_t> expected = Expected(tap, mmx, original, top, bottom);
        const CallOutcome outcome = Filter(*f, &frame, tap, top, bottom, mmx, conditions);
        EXPECT_EQ(outcome.report.result, 1u);
        EXPECT_EQ(outcome.report.fault, "");
        EXPECT_EQ(outcome.recordChanges, "");
        EXPECT_EQ(FirstDifference(frame.spare, expected, stride), "");
        EXPECT_EQ(FirstDifference(frame.current, original.current, stride), "")
            << "the picture under the spare pointer is not the unfiltered one";
      }
}

TEST(ShippedFrameCallback, TwoCallsInARowFilterTwiceAndRestoreThePointerOrder) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  std::mt19937 rng(7);
  Frame frame = RandomFrame(rng, 9, 13, 11);
  const std::vector<int16_t> once = Expected(2, 1, frame, 1, 2);
  Frame second = {9, 13, 11, once, frame.current};
  const std::vector<int16_t> twice = Expected(2, 1, second, 1, 2);

  FrameCall call =
      MakeFrameCall({2, 1, 2}, {1}, frame.current.data(), frame.spare.data(), 9, 13, 11);
  const FrameCall before = call;
  EXPECT_EQ(CallFrameCallback(*f, &call).result, 1u);
  EXPECT_EQ(CallFrameCallback(*f, &call).result, 1u);
  EXPECT_EQ(call.frame, before.frame) << "two exchanges restore the first order";
  EXPECT_EQ(FirstDifference(frame.current, twice, 11), "");
  EXPECT_EQ(FirstDifference(frame.spare, once, 11), "");
}

// The band values reach the kernel as they are: 64 lines copied where the picture has them.
TEST(ShippedFrameCallback, PassesBandsOfZeroAndSixtyFourUnchanged) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  struct Bands {
    int32_t top, bottom, height;
  };
  const Bands cases[] = {{0, 0, 70}, {64, 0, 70}, {0, 64, 70}, {64, 64, 70}, {64, 64, 200}};
  std::mt19937 rng(64);
  for (const Bands& b : cases)
    for (int mmx = 0; mmx <= 1; ++mmx) {
      SCOPED_TRACE("bands " + std::to_string(b.top) + " and " + std::to_string(b.bottom) +
                   ", height " + std::to_string(b.height) + ", mmx " + std::to_string(mmx));
      Frame frame = RandomFrame(rng, 5, b.height, 5);
      const Frame original = frame;
      const CallOutcome outcome = Filter(*f, &frame, 1, b.top, b.bottom, mmx);
      ASSERT_EQ(outcome.report.result, 1u);
      EXPECT_EQ(FirstDifference(frame.spare, Expected(1, mmx, original, b.top, b.bottom), 5), "");
      const size_t line = 15;
      for (int32_t y = 0; y < b.height; ++y) {
        const bool band = y < b.top || y >= b.height - b.bottom;
        const bool same =
            std::equal(frame.spare.begin() + y * line, frame.spare.begin() + (y + 1) * line,
                       original.current.begin() + y * line);
        if (band) {
          EXPECT_TRUE(same) << "band line " << y << " is not a copy";
        }
      }
    }
}

// Calls that must be refused: result 0, nothing written to the records or the buffers.
TEST(ShippedFrameCallback, RefusesUnsoundCallsWithoutTouchingAnything) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  std::mt19937 rng(0);
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    std::vector<int16_t> block = RandomSamples(rng, 2 * kRefusalPictureSamples);
    const std::vector<int16_t> untouched = block;
    int16_t *current, *spare;
    PlaceRefusalImages(r, block.data(), &current, &spare);
    FrameCall call =
        MakeFrameCall({r.tap, 1, 1}, {r.mmx}, current, spare, r.width, r.height, r.stride);
    const FrameCall before = call;
    const CallReport report = CallFrameCallback(*f, &call, {.dirtyX87 = ReachesPackedKernel(r)});
    EXPECT_EQ(report.result, 0u);
    EXPECT_EQ(report.fault, "");
    EXPECT_EQ(RecordChanges(before, call, 0), "");
    EXPECT_TRUE(block == untouched) << "a buffer was written";
  }
}

// Degenerate geometry that is not a refusal: the call succeeds and does what the rules say.
TEST(ShippedFrameCallback, AcceptsDegenerateGeometry) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  std::mt19937 rng(3);
  for (int mmx = 0; mmx <= 1; ++mmx) {
    SCOPED_TRACE("mmx " + std::to_string(mmx));
    // Height 0 or below: nothing written, even with no buffers at all.
    for (const int32_t height : {0, -3}) {
      Frame frame = RandomFrame(rng, 4, 5, 4);
      const Frame original = frame;
      frame.height = height;
      const CallOutcome outcome = Filter(*f, &frame, 2, 1, 1, mmx);
      EXPECT_EQ(outcome.report.result, 1u) << "height " << height;
      EXPECT_EQ(outcome.recordChanges, "");
      EXPECT_TRUE(frame.current == original.current && frame.spare == original.spare);
      FrameCall nothing = MakeFrameCall({2, 1, 1}, {mmx}, nullptr, nullptr, 4, height, 4);
      EXPECT_EQ(CallFrameCallback(*f, &nothing).result, 1u) << "no buffers, height " << height;
    }
    // Width 0: band lines copied, every other line left as it was.
    Frame frame = RandomFrame(rng, 0, 8, 4);
    Frame original = frame;
    ASSERT_EQ(Filter(*f, &frame, 3, 2, 1, mmx).report.result, 1u);
    std::vector<int16_t> want = original.spare;
    for (int32_t y : {0, 1, 7})
      std::copy_n(original.current.begin() + 12 * y, 12, want.begin() + 12 * y);
    EXPECT_EQ(FirstDifference(frame.spare, want, 4), "");
    // Negative bands count as no band.
    frame = RandomFrame(rng, 3, 9, 4);
    original = frame;
    ASSERT_EQ(Filter(*f, &frame, 5, -4, -1, mmx).report.result, 1u);
    EXPECT_EQ(FirstDifference(frame.spare, Expected(5, mmx, original, 0, 0), 4), "");
  }
}

// Each of the fourteen kernels under every stack alignment, packed ones also after the caller
// left MMX state behind: callee-saved registers kept, x87 registers empty afterwards.
TEST(ShippedFrameCallback, KeepsToTheConventionForEveryKernelAndStackOffset) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  std::mt19937 rng(12);
  for (int mmx = 0; mmx <= 1; ++mmx)
    for (int tap = 0; tap <= 6; ++tap)
      for (const uint32_t offset : kStackOffsets)
        for (const bool dirty : {false, true}) {
          if (dirty && mmx == 0) continue;
          SCOPED_TRACE("tap " + std::to_string(tap) + " mmx " + std::to_string(mmx) +
                       ", esp mod 16 = " + std::to_string(offset) +
                       (dirty ? ", MMX state left" : ""));
          Frame frame = RandomFrame(rng, 7, 17, 7);
          const std::vector<int16_t> expected = Expected(tap, mmx, frame, 0, 0);
          const CallOutcome outcome =
              Filter(*f, &frame, tap, 0, 0, mmx, {.stackOffset = offset, .dirtyX87 = dirty});
          EXPECT_EQ(outcome.report.result, 1u);
          EXPECT_EQ(outcome.report.fault, "");
          EXPECT_EQ(outcome.report.tagWord, 0xFFFF);
          EXPECT_EQ(FirstDifference(frame.spare, expected, 7), "");
        }
}

// Pictures that end right before (or start right after) a no-access page: any read or write
// beyond them faults.
TEST(ShippedFrameCallback, StaysInsidePicturesPlacedAgainstNoAccessPages) {
  const FilterDll* f = ShippedFilter();
  ASSERT_NE(f, nullptr);
  struct Shape {
    int32_t width, height, stride, top, bottom;
  };
  // Odd strides put line starts at every byte alignment; full-width lines reach the last sample.
  const Shape shapes[] = {{7, 19, 7, 0, 0}, {5, 9, 5, 2, 3}, {1, 1, 1, 0, 0}, {6, 40, 9, 64, 0}};
  std::mt19937 rng(99);
  for (const bool guardBefore : {false, true})
    for (const Shape& s : shapes)
      for (int mmx = 0; mmx <= 1; ++mmx)
        for (int tap = 0; tap <= 6; ++tap) {
          SCOPED_TRACE("tap " + std::to_string(tap) + " mmx " + std::to_string(mmx) + ", " +
                       std::to_string(s.width) + "x" + std::to_string(s.height) + " stride " +
                       std::to_string(s.stride) + (guardBefore ? ", page before" : ", page after"));
          const size_t pixels = size_t{1} * s.stride * s.height;
          GuardedImage current(pixels, guardBefore), spare(pixels, guardBefore);
          Frame model = RandomFrame(rng, s.width, s.height, s.stride);
          current.Assign(model.current);
          spare.Assign(model.spare);
          FrameCall call = MakeFrameCall({tap, s.top, s.bottom}, {mmx}, current.data(),
                                         spare.data(), s.width, s.height, s.stride);
          ASSERT_EQ(CallFrameCallback(*f, &call).result, 1u);
          EXPECT_EQ(
              FirstDifference(spare.Copy(), Expected(tap, mmx, model, s.top, s.bottom), s.stride),
              "");
        }
}

}  // namespace
}  // namespace rerezez::host
