// libmltrerezez.so: the plug-in's vertical smoothing as the MLT filter "rerezez". It filters Y,
// Cb and Cr through the editor's controls, the kernel they choose and the plug-in's sample
// scale, exactly as the rerezez tool filters a 4:2:2 stream of the same depth: MLT's 8-bit
// yuv422 (Y0 Cb Y1 Cr) or, where that is what the consumer asks for, its planar yuv422p16.
//
// It takes over deinterlacing for its clip. Its image function runs before those of the clip's
// normalising filters (they are attached to the clip first), so it can tell them, on the frame,
// that the consumer wants the fields as they are: with consumer.progressive 0 no deinterlacer
// blends them, with consumer.top_field_first -1 the field order filter moves no line. It then
// filters the stored fields and marks the frame progressive, so that nothing after it
// deinterlaces the smoothed picture again.
#include <framework/mlt.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "mlt/parameters.h"
#include "samples/picture.h"

namespace {

using namespace rerezez::mlt;

// Work buffers for the slices of every frame in flight, taken and given back, so that frames
// allocate nothing once as many as run at once have been filtered. Consumers render several
// frames at once, each maybe in slices.
class BufferPool {
 public:
  std::unique_ptr<rerezez::WorkBuffers> Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<rerezez::WorkBuffers> b = std::move(free_.back());
        free_.pop_back();
        return b;
      }
    }
    return std::make_unique<rerezez::WorkBuffers>();
  }
  void Give(std::unique_ptr<rerezez::WorkBuffers> b) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(b));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<rerezez::WorkBuffers>> free_;
};

constexpr char kPoolName[] = "_rerezez_buffers";

BufferPool* PoolOf(mlt_filter filter) {
  return static_cast<BufferPool*>(
      mlt_properties_get_data(MLT_FILTER_PROPERTIES(filter), kPoolName, nullptr));
}

// One frame's lines, split among slices at even lines (a 4:2:0 chroma row is never split).
struct Job {
  const rerezez::FrameFormat* format;
  rerezez::FilterSettings settings;
  const uint8_t* in;
  uint8_t* out;
  BufferPool* pool;
  std::vector<char> done;  // per slice: filtered
};

int32_t SliceStart(int32_t height, int index, int jobs) {
  if (index >= jobs) return height;
  return static_cast<int32_t>(int64_t{height} * index / jobs) & ~1;
}

bool FilterSlice(Job* job, int index, int jobs) {
  const int32_t height = job->format->height;
  const int32_t first = SliceStart(height, index, jobs), end = SliceStart(height, index + 1, jobs);
  try {
    std::unique_ptr<rerezez::WorkBuffers> buffers = job->pool->Take();
    const bool ok = rerezez::FilterLines(*job->format, job->settings, job->in, job->out, first, end,
                                         buffers.get());
    job->pool->Give(std::move(buffers));
    return ok;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

extern "C" int RunSlice(int, int index, int jobs, void* cookie) {
  Job* job = static_cast<Job*>(cookie);
  job->done[static_cast<size_t>(index)] = FilterSlice(job, index, jobs);
  return 0;
}

// The layout of an MLT image as the sample conversions know it, or false for a format this
// filter leaves alone. yuv422p16's planes are checked against MLT's own layout of them.
bool FormatOf(mlt_image_format format, uint8_t* image, int width, int height,
              rerezez::FrameFormat* out) {
  if (!rerezez::SizeIsSane(width, height) || width % 2 != 0) return false;
  if (format == mlt_image_yuv422) {
    *out = rerezez::PackedYuv422Format(width, height);
    return true;
  }
  if (format != mlt_image_yuv422p16) return false;
  *out = rerezez::PlanarFormat(width, height, 16, 2, 1, 0, false);
  uint8_t* planes[4];
  int strides[4];
  mlt_image_format_planes(format, width, height, image, planes, strides);
  for (int i = 0; i < 3; ++i)
    if (static_cast<size_t>(planes[i] - image) != out->planes[i].offset ||
        static_cast<size_t>(strides[i]) != out->planes[i].rowBytes)
      return false;
  return mlt_image_format_size(format, width, height, nullptr) == static_cast<int>(out->frameBytes);
}

int32_t Read(mlt_properties properties, Parameter p) {
  return WithinRange(p, mlt_properties_get_int(properties, kParameters[p].name));
}

extern "C" int GetImage(mlt_frame frame, uint8_t** image, mlt_image_format* format, int* width,
                        int* height, int writable) {
  mlt_filter filter = static_cast<mlt_filter>(mlt_frame_pop_service(frame));
  mlt_properties frameProperties = MLT_FRAME_PROPERTIES(frame);

  mlt_service_lock(MLT_FILTER_SERVICE(filter));
  mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
  const rerezez::FilterSettings settings{
      rerezez::SelectKernel(Read(properties, kTap), Read(properties, kMmx)), Read(properties, kTop),
      Read(properties, kBottom)};
  const int32_t threads = Read(properties, kThreads);
  mlt_service_unlock(MLT_FILTER_SERVICE(filter));
  // Bands that cover the picture asked for leave it to MLT, as if the filter were not there.
  if (*height > 0 && settings.topLines + settings.bottomLines >= *height)
    return mlt_frame_get_image(frame, image, format, width, height, writable);

  // The fields as stored: told to the normalising filters for this fetch only.
  const std::string progressive = mlt_properties_get(frameProperties, "consumer.progressive")
                                      ? mlt_properties_get(frameProperties, "consumer.progressive")
                                      : "";
  const std::string fieldOrder =
      mlt_properties_get(frameProperties, "consumer.top_field_first")
          ? mlt_properties_get(frameProperties, "consumer.top_field_first")
          : "";
  mlt_properties_set_int(frameProperties, "consumer.progressive", 0);
  mlt_properties_set_int(frameProperties, "consumer.top_field_first", -1);
  if (*format != mlt_image_yuv422p16) *format = mlt_image_yuv422;
  const int error = mlt_frame_get_image(frame, image, format, width, height, 0);
  auto restore = [&](const char* name, const std::string& value) {
    mlt_properties_set(frameProperties, name, value.empty() ? nullptr : value.c_str());
  };
  restore("consumer.progressive", progressive);
  restore("consumer.top_field_first", fieldOrder);
  if (error != 0 || *image == nullptr) return error;

  rerezez::FrameFormat layout;
  if (!FormatOf(*format, *image, *width, *height, &layout)) {
    mlt_log_warning(MLT_FILTER_SERVICE(filter), "cannot filter a %dx%d %s image: left as it is\n",
                    *width, *height, mlt_image_format_name(*format));
    return 0;
  }

  // Into an image of its own: every slice reads the lines around its own from the picture as
  // it came.
  const int size = static_cast<int>(layout.frameBytes);
  auto* out = static_cast<uint8_t*>(mlt_pool_alloc(size));
  if (out == nullptr) return 0;
  const int jobs = std::clamp(std::min(threads, layout.height / 2), 1, kMaxThreads);
  Job job{&layout, settings,       *image,
          out,     PoolOf(filter), std::vector<char>(static_cast<size_t>(jobs))};
  if (jobs == 1)
    RunSlice(0, 0, 1, &job);
  else
    mlt_slices_run_normal(jobs, RunSlice, &job);
  if (std::find(job.done.begin(), job.done.end(), 0) != job.done.end()) {
    mlt_log_warning(MLT_FILTER_SERVICE(filter), "could not filter the frame: left as it is\n");
    mlt_pool_release(out);
    return 0;
  }
  mlt_frame_set_image(frame, out, size, mlt_pool_release);
  *image = out;
  // Smoothed across its fields, the picture is a progressive one now.
  mlt_properties_set_int(frameProperties, "progressive", 1);
  return 0;
}

extern "C" mlt_frame Process(mlt_filter filter, mlt_frame frame) {
  mlt_frame_push_service(frame, filter);
  mlt_frame_push_get_image(frame, GetImage);
  return frame;
}

extern "C" mlt_filter FilterInit(mlt_profile, mlt_service_type, const char*, char*) {
  mlt_filter filter = mlt_filter_new();
  if (filter == nullptr) return nullptr;
  auto* pool = new (std::nothrow) BufferPool;
  if (pool == nullptr) {
    mlt_filter_close(filter);
    return nullptr;
  }
  mlt_properties properties = MLT_FILTER_PROPERTIES(filter);
  mlt_properties_set_data(
      properties, kPoolName, pool, 0, [](void* p) { delete static_cast<BufferPool*>(p); }, nullptr);
  for (const ParameterRange& p : kParameters)
    mlt_properties_set_int(properties, p.name, p.defaultValue);
  filter->process = Process;
  return filter;
}

// The metadata file lies in the folder MLT reads every module's from, under the module's name.
extern "C" mlt_properties Metadata(mlt_service_type, const char*, void* file) {
  const std::string path =
      std::string(mlt_environment("MLT_DATA")) + "/rerezez/" + static_cast<const char*>(file);
  return mlt_properties_parse_yaml(path.c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
  MLT_REGISTER(mlt_service_filter_type, "rerezez", FilterInit);
  MLT_REGISTER_METADATA(mlt_service_filter_type, "rerezez", Metadata,
                        const_cast<char*>("filter_rerezez.yml"));
}
