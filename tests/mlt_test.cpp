// The MLT filter loaded by MLT from this build's module folder (REREZEZ_MLT_MODULES, with its
// metadata under MLT_DATA): its metadata against the parameters it reads, and frames handed to
// it as a clip's normalising filters hand them, against the sample conversions' result.
#include <framework/mlt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "mlt/parameters.h"
#include "samples/picture.h"

namespace {

using rerezez::mlt::kParameterCount;
using rerezez::mlt::kParameters;

class MltFilter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(mlt_factory_init(REREZEZ_MLT_MODULES), nullptr);
    profile_ = mlt_profile_init(nullptr);
  }
  static void TearDownTestSuite() {
    mlt_profile_close(profile_);
    mlt_factory_close();
  }
  static mlt_profile profile_;
};
mlt_profile MltFilter::profile_ = nullptr;

// What the metadata says of a parameter, as MLT parsed it.
struct Described {
  std::string title, description;
  int32_t minimum, maximum, defaultValue;
  bool integer;
};

TEST_F(MltFilter, MetadataDescribesTheParametersTheFilterReads) {
  mlt_properties metadata =
      mlt_repository_metadata(mlt_factory_repository(), mlt_service_filter_type, "rerezez");
  // The repository keeps what it parsed.
  ASSERT_NE(metadata, nullptr) << "no filter_rerezez.yml under MLT_DATA/rerezez";
  EXPECT_STREQ(mlt_properties_get(metadata, "identifier"), "rerezez");
  EXPECT_STREQ(mlt_properties_get(metadata, "title"), "Ridizozu");
  mlt_properties list =
      static_cast<mlt_properties>(mlt_properties_get_data(metadata, "parameters", nullptr));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(mlt_properties_count(list), kParameterCount);

  mlt_filter filter = mlt_factory_filter(profile_, "rerezez", nullptr);
  ASSERT_NE(filter, nullptr);
  for (int i = 0; i < kParameterCount; ++i) {
    auto p = static_cast<mlt_properties>(mlt_properties_get_data_at(list, i, nullptr));
    ASSERT_NE(p, nullptr);
    const char* name = mlt_properties_get(p, "identifier");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, kParameters[i].name);
    const Described d{
        mlt_properties_get(p, "title") ? mlt_properties_get(p, "title") : "",
        mlt_properties_get(p, "description") ? mlt_properties_get(p, "description") : "",
        mlt_properties_get_int(p, "minimum"),
        mlt_properties_get_int(p, "maximum"),
        mlt_properties_get_int(p, "default"),
        std::strcmp(mlt_properties_get(p, "type"), "integer") == 0};
    EXPECT_FALSE(d.title.empty()) << name;
    EXPECT_FALSE(d.description.empty()) << name;
    EXPECT_TRUE(d.integer) << name;
    EXPECT_EQ(d.minimum, kParameters[i].minimum) << name;
    EXPECT_EQ(d.maximum, kParameters[i].maximum) << name;
    EXPECT_EQ(d.defaultValue, kParameters[i].defaultValue) << name;
    // A new filter holds the default the metadata gives.
    EXPECT_EQ(mlt_properties_get_int(MLT_FILTER_PROPERTIES(filter), name), d.defaultValue) << name;
  }
  mlt_filter_close(filter);
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

struct Rendered {
  std::vector<uint8_t> image;
  mlt_image_format format;
  int progressive;
  std::string consumerProgressive;
  std::string fetchedProgressive, fetchedFieldOrder;  // what the clip's normalisers were told
};

// Stands in for the clip's normalising filters (deinterlacer, field order), whose image
// functions run after the filter's: notes what the frame tells them of the consumer.
extern "C" int Normalisers(mlt_frame frame, uint8_t** image, mlt_image_format* format, int* width,
                           int* height, int writable) {
  mlt_properties properties = MLT_FRAME_PROPERTIES(frame);
  mlt_properties_set(properties, "fetched.progressive",
                     mlt_properties_get(properties, "consumer.progressive"));
  mlt_properties_set(properties, "fetched.top_field_first",
                     mlt_properties_get(properties, "consumer.top_field_first"));
  return mlt_frame_get_image(frame, image, format, width, height, writable);
}

// A frame holding `stored` as a clip's decoded picture, interlaced, whose consumer asks for a
// progressive `asked` picture; the filter's image as the consumer gets it.
Rendered Render(mlt_filter filter, const std::vector<uint8_t>& stored, mlt_image_format format,
                mlt_image_format asked, int width, int height) {
  mlt_frame frame = mlt_frame_init(nullptr);
  auto* data = static_cast<uint8_t*>(mlt_pool_alloc(static_cast<int>(stored.size())));
  std::memcpy(data, stored.data(), stored.size());
  mlt_frame_set_image(frame, data, static_cast<int>(stored.size()), mlt_pool_release);
  mlt_properties properties = MLT_FRAME_PROPERTIES(frame);
  mlt_properties_set_int(properties, "format", format);
  mlt_properties_set_int(properties, "width", width);
  mlt_properties_set_int(properties, "height", height);
  mlt_properties_set_int(properties, "progressive", 0);
  mlt_properties_set_int(properties, "consumer.progressive", 1);
  mlt_properties_set_int(properties, "consumer.top_field_first", 0);
  mlt_frame_push_get_image(frame, Normalisers);
  mlt_filter_process(filter, frame);
  uint8_t* image = nullptr;
  int w = width, h = height;
  Rendered r{{}, asked, 0, "", "", ""};
  EXPECT_EQ(mlt_frame_get_image(frame, &image, &r.format, &w, &h, 0), 0);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  if (image != nullptr) r.image.assign(image, image + stored.size());
  r.progressive = mlt_properties_get_int(properties, "progressive");
  r.consumerProgressive = mlt_properties_get(properties, "consumer.progressive");
  r.fetchedProgressive = mlt_properties_get(properties, "fetched.progressive");
  r.fetchedFieldOrder = mlt_properties_get(properties, "fetched.top_field_first");
  mlt_frame_close(frame);
  return r;
}

// Frames of both formats the filter takes, through every slice count: the bytes of the sample
// conversions of the same layout over the whole frame, fetched as stored (the normalisers told
// that the consumer wants interlaced frames in any field order), the frame marked progressive
// and the consumer's wish left as it was. Out-of-range values count as the nearest end.
TEST_F(MltFilter, FramesEqualTheSampleConversionsInEverySliceCount) {
  struct Case {
    mlt_image_format format;
    int width, height, tap, top, bottom, mmx;
    int setTap, setTop;  // as set on the filter
  };
  const Case cases[] = {
      {mlt_image_yuv422, 720, 480, 2, 0, 0, 1, 2, 0},
      {mlt_image_yuv422, 38, 301, 6, 5, 9, 0, 6, 5},
      {mlt_image_yuv422, 64, 70, 6, 64, 0, 1, 9, 100},
      {mlt_image_yuv422p16, 100, 277, 3, 1, 2, 1, 3, 1},
      {mlt_image_yuv422p16, 720, 480, 0, 0, 0, 0, -4, -1},
  };
  for (const Case& c : cases) {
    const rerezez::FrameFormat layout =
        c.format == mlt_image_yuv422 ? rerezez::PackedYuv422Format(c.width, c.height)
                                     : rerezez::PlanarFormat(c.width, c.height, 16, 2, 1, 0, false);
    const std::vector<uint8_t> stored = RandomBytes(layout.frameBytes, c.height);
    std::vector<uint8_t> expected = stored;
    rerezez::WorkBuffers buffers;
    ASSERT_TRUE(rerezez::FilterFrame(layout, {rerezez::SelectKernel(c.tap, c.mmx), c.top, c.bottom},
                                     expected.data(), &buffers));
    for (int threads : {0, 1, 2, 3, 4, 16}) {
      mlt_filter filter = mlt_factory_filter(profile_, "rerezez", nullptr);
      ASSERT_NE(filter, nullptr);
      mlt_properties p = MLT_FILTER_PROPERTIES(filter);
      mlt_properties_set_int(p, "tap", c.setTap);
      mlt_properties_set_int(p, "top", c.setTop);
      mlt_properties_set_int(p, "bottom", c.bottom);
      mlt_properties_set_int(p, "mmx", c.mmx);
      mlt_properties_set_int(p, "threads", threads);
      const Rendered r = Render(filter, stored, c.format, c.format, c.width, c.height);
      const std::string what = std::string(mlt_image_format_name(c.format)) + " " +
                               std::to_string(c.width) + "x" + std::to_string(c.height) +
                               " threads " + std::to_string(threads);
      EXPECT_EQ(r.format, c.format) << what;
      EXPECT_TRUE(r.image == expected) << what;
      EXPECT_EQ(r.progressive, 1) << what;
      EXPECT_EQ(r.consumerProgressive, "1") << what;
      EXPECT_EQ(r.fetchedProgressive, "0") << what;
      EXPECT_EQ(r.fetchedFieldOrder, "-1") << what;
      mlt_filter_close(filter);
    }
  }
}

// Bands that cover the picture: MLT gets the consumer's wish and the frame stays as it came.
TEST_F(MltFilter, APictureAllInTheBandsIsLeftToMlt) {
  mlt_filter filter = mlt_factory_filter(profile_, "rerezez", nullptr);
  ASSERT_NE(filter, nullptr);
  mlt_properties_set_int(MLT_FILTER_PROPERTIES(filter), "top", 30);
  mlt_properties_set_int(MLT_FILTER_PROPERTIES(filter), "bottom", 10);
  const std::vector<uint8_t> stored = RandomBytes(2 * 16 * 40, 2);
  const Rendered r = Render(filter, stored, mlt_image_yuv422, mlt_image_yuv422, 16, 40);
  EXPECT_TRUE(r.image == stored);
  EXPECT_EQ(r.progressive, 0);
  EXPECT_EQ(r.fetchedProgressive, "1");
  EXPECT_EQ(r.fetchedFieldOrder, "0");
  mlt_filter_close(filter);
}

// A picture the filter cannot take (odd width) comes through as it was.
TEST_F(MltFilter, AnOddWidthIsLeftAsItIs) {
  mlt_filter filter = mlt_factory_filter(profile_, "rerezez", nullptr);
  ASSERT_NE(filter, nullptr);
  const std::vector<uint8_t> stored = RandomBytes(2 * 37 * 20, 1);
  const Rendered r = Render(filter, stored, mlt_image_yuv422, mlt_image_yuv422, 37, 20);
  EXPECT_TRUE(r.image == stored);
  EXPECT_EQ(r.progressive, 0);
  mlt_filter_close(filter);
}

}  // namespace
