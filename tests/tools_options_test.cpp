// The command line and the demo's measure of combing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls.h"
#include "tools/demo.h"
#include "tools/options.h"

namespace rerezez::tool {
namespace {

// A row gives a command line and the whole state it must leave, so an option that disturbs another
// field is caught too. After "--" nothing is an option, which makes "-dash" and "--tap" plain
// paths; a single "-" is a path even without it. For the demo the one path is the output folder,
// with a default name when left out, and the input stays empty.
TEST(ToolOptions, GoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int32_t tap, top, bottom, threads;
    bool mmx, quiet, demo;
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      // No options: the editor's defaults (3 taps, packed, no bands) on one thread per processor.
      {{"in.y4m", "out.y4m"}, 0, 0, 0, 0, true, false, false, "in.y4m", "out.y4m"},
      {{"--tap", "6", "--top=64", "--bottom", "0", "--no-mmx", "-", "-"},
       6,
       64,
       0,
       0,
       false,
       false,
       false,
       "-",
       "-"},
      {{"-q", "--threads=256", "a", "--tap=-0", "b"}, 0, 0, 0, 256, true, true, false, "a", "b"},
      {{"--", "-dash", "--tap"}, 0, 0, 0, 0, true, false, false, "-dash", "--tap"},
      {{"demo"}, 0, 0, 0, 0, true, false, true, "", "rerezez-demo"},
      {{"demo", "pictures"}, 0, 0, 0, 0, true, false, true, "", "pictures"},
  };
  for (const Case& c : cases) {
    // Fresh defaults for each row, so that no setting passes from one command line into the next.
    Options o = DefaultOptions();
    // An empty string means success. ASSERT ends the test at the first refused line, since the
    // fields are not worth comparing after an error.
    ASSERT_EQ(ParseOptions(c.args, &o), "") << c.args[0];
    EXPECT_EQ(o.tap, c.tap);
    EXPECT_EQ(o.top, c.top);
    EXPECT_EQ(o.bottom, c.bottom);
    EXPECT_EQ(o.threads, c.threads);
    EXPECT_EQ(o.mmx, c.mmx);
    EXPECT_EQ(o.quiet, c.quiet);
    EXPECT_EQ(o.demo, c.demo);
    EXPECT_EQ(o.input, c.input);
    EXPECT_EQ(o.output, c.output);
  }
}

// Each control's range at its ends and one past them.
TEST(ToolOptions, EachRangeAtItsEndsAndOnePast) {
  // Member pointers let one loop check four different fields. The thread count starts at 1
  // although its default is 0: leaving the option out keeps 0, but typing 0 is refused.
  const struct {
    const char* option;
    int32_t Options::*value;
    int32_t lowest, highest;
  } ranges[] = {{"--tap", &Options::tap, 0, 6},
                {"--top", &Options::top, 0, 64},
                {"--bottom", &Options::bottom, 0, 64},
                {"--threads", &Options::threads, 1, 256}};
  for (const auto& r : ranges)
    for (const int32_t v : {r.lowest - 1, r.lowest, r.highest, r.highest + 1}) {
      Options o = DefaultOptions();
      const std::string error = ParseOptions({r.option, std::to_string(v), "a", "b"}, &o);
      const bool within = v >= r.lowest && v <= r.highest;
      EXPECT_EQ(error.empty(), within) << r.option << " " << v << ": " << error;
      // A refused value is not looked for in the field; what the field holds after an error is
      // left open.
      if (within) {
        EXPECT_EQ(o.*r.value, v) << r.option;
      }
    }
}

TEST(ToolOptions, ValuesOutsideTheEditorsRangesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // "-1" after --tap must be read as its value and fail the range, not be taken for an option.
  // 99999999999 does not fit in 32 bits and must be refused, not wrapped into the range.
  const Case cases[] = {
      {{"--tap", "7", "a", "b"}, "--tap must be a whole number from 0 to 6, not \"7\""},
      {{"--tap", "-1", "a", "b"}, "--tap must be a whole number from 0 to 6"},
      {{"--top", "65", "a", "b"}, "--top must be a whole number from 0 to 64"},
      {{"--bottom=x", "a", "b"}, "--bottom must be a whole number from 0 to 64, not \"x\""},
      {{"--bottom=", "a", "b"}, "--bottom must be a whole number"},
      {{"--threads", "0", "a", "b"}, "--threads must be a whole number from 1 to 256"},
      {{"--tap", "99999999999", "a", "b"}, "--tap must be a whole number"},
      {{"a", "b", "--tap"}, "--tap needs a value"},
      {{"--mmx", "a", "b"}, "unknown option --mmx"},
      {{"a"}, "expected INPUT and OUTPUT"},
      {{"a", "b", "c"}, "expected INPUT and OUTPUT"},
      {{"demo", "x", "y"}, "demo takes at most one folder"},
  };
  for (const Case& c : cases) {
    Options o = DefaultOptions();
    const std::string error = ParseOptions(c.args, &o);
    // A search, not a comparison, so that a row may give only the telling part of a longer
    // message.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.message << " | got: " << error;
  }
}

// A value is a whole decimal number and nothing else, for every option that takes one: no
// trailing or leading junk, no sign but a minus, no other notation.
TEST(ToolOptions, ValuesThatAreNoWholeNumberAreRefused) {
  // "--" and "-" have meanings of their own elsewhere on the command line, but straight after one
  // of these options they are its value, and a bad one. The last entry is a digit outside ASCII.
  for (const char* option : {"--tap", "--top", "--bottom", "--threads"})
    for (const char* value :
         {"2x", "x2", "2 ", " 2", "+2", "2.0", "1e1", "0x2", "2-", "--", "-", "\t2", "2\n", "٢"}) {
      Options o = DefaultOptions();
      const std::string error = ParseOptions({option, value, "a", "b"}, &o);
      EXPECT_NE(error.find(std::string(option) + " must be a whole number"), std::string::npos)
          << option << " \"" << value << "\": " << error;
      const std::string joined = ParseOptions({std::string(option) + "=" + value, "a", "b"}, &o);
      EXPECT_FALSE(joined.empty()) << option << "=" << value;
    }
}

TEST(ToolDemo, CombEnergyIsTheSquareOfTheAlternationsAmplitude) {
  PngPicture comb = NewPngPicture(8, 10, 8, 1);
  // Lines alternate between 90 and 110, which is 10 to either side of their mean of 100, so the
  // expected energy is 10 * 10 = 100.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 8; ++x) comb.pixels[y * 8 + x] = y & 1 ? 110 : 90;
  EXPECT_DOUBLE_EQ(CombEnergy(comb), 100.0);
  PngPicture ramp = comb;
  // An even slope from line to line has no alternation and must count as 0. The largest value is
  // 10 * 9 + 7 = 97, so nothing wraps in a byte.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 8; ++x) ramp.pixels[y * 8 + x] = static_cast<uint8_t>(10 * y + x);
  EXPECT_DOUBLE_EQ(CombEnergy(ramp), 0.0);
}

TEST(ToolDemo, ThePictureIsCombedWhereThingsMoveAndEveryFilterRemovesMostOfIt) {
  const PngPicture source = DemoPicture();
  const double before = CombEnergy(source);
  // The bound of a fifth below means something only if the picture is clearly combed to begin
  // with.
  EXPECT_GT(before, 100.0);
  WorkBuffers buffers;
  for (int32_t tap = 0; tap <= 6; ++tap) {
    // FilterFrame works in place, so each tap needs its own copy; otherwise tap 1 would be
    // measured on what tap 0 had already smoothed.
    PngPicture filtered = source;
    ASSERT_TRUE(FilterFrame(filtered.format, {SelectKernel(tap, 1), 0, 0}, filtered.pixels.data(),
                            &buffers));
    EXPECT_LT(CombEnergy(filtered), before / 5) << "tap " << tap;
  }
  const PngPicture pair = SideBySide(source, source, 2);
  // Two pictures at scale 2 take 2 * 2 = 4 widths, and 8 more columns come on top. The height only
  // doubles, as nothing is added above or below.
  EXPECT_EQ(pair.format.width, 4 * source.format.width + 8);
  EXPECT_EQ(pair.format.height, 2 * source.format.height);
}

}  // namespace
}  // namespace rerezez::tool
