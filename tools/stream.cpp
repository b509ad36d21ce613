#include "tools/stream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/options.h"

namespace rerezez::tool {
namespace {

struct Slot {
  // A slot belongs to the calling thread except from its push into pending until a worker sets
  // done; in between only that worker touches data and refused.
  std::vector<uint8_t> data;
  std::string frameLine;
  bool done = false;
  bool refused = false;
};

// Frames handed to the workers, and the word that they are done.
struct Queue {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable finished;
  std::deque<Slot*> pending;
  bool stop = false;
};

void Filter(const FrameFormat& format, const FilterSettings& settings, Slot* slot,
            WorkBuffers* work) {
  slot->refused = !FilterFrame(format, settings, slot->data.data(), work);
}

void Work(Queue* queue, const FrameFormat* format, const FilterSettings* settings) {
  WorkBuffers work;               // each thread keeps its own, warm in its caches
  work.stripLines = kWholeFrame;  // one call per frame
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(queue->mutex);
      queue->work.wait(lock, [&] { return queue->stop || !queue->pending.empty(); });
      if (queue->pending.empty()) return;
      slot = queue->pending.front();
      queue->pending.pop_front();
    }
    Filter(*format, *settings, slot, &work);
    {
      std::lock_guard lock(queue->mutex);
      slot->done = true;
    }
    queue->finished.notify_all();
  }
}

// The progress line on standard error, at most twice a second and once at the end.
struct Progress {
  bool enabled = false;
  bool shown = false;
  std::FILE* in = nullptr;
  int64_t inputSize = -1;
  size_t width = 0;  // of the longest line shown, which a shorter one has to cover
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last = start;
};

void ShowProgress(Progress* p, int64_t frames, bool last) {
  if (!p->enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && now - p->last < std::chrono::milliseconds(500)) return;
  p->last = now;
  const double seconds = std::chrono::duration<double>(now - p->start).count();
  const int64_t read = p->inputSize > 0 ? ftello(p->in) : -1;
  const std::string text = ProgressText(frames, seconds, read, p->inputSize);
  p->width = std::max(p->width, text.size());
  // Goes back to the start of the line and pads to the widest text so far, so that leftovers of a
  // longer line are blanked.
  std::fprintf(stderr, "\r%-*s", static_cast<int>(p->width), text.c_str());
  p->shown = true;
  if (last) std::fputc('\n', stderr);
}

// "0:42", "12:05", "3:07:59"; a wild early estimate stops at 99999 hours.
std::string Duration(double seconds) {
  // Rounds to whole seconds before splitting, so 59.6 becomes "1:00" and not "0:60". The cap of
  // 359999999 seconds is 99999:59:59.
  const auto s = static_cast<int64_t>(std::min(seconds, 359999999.0) + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  else
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
  return text;
}

// Whether every line lies in a band: the stream then passes through as it was, byte for byte.
bool FiltersNothing(const FrameFormat& format, const FilterSettings& filter) {
  return int64_t{filter.topLines} + filter.bottomLines >= format.height;
}

}  // namespace

std::string ProgressText(int64_t frames, double seconds, int64_t bytesRead, int64_t inputSize) {
  char text[96];
  std::snprintf(text, sizeof text, "rerezez: %lld frames, %.1f fps", static_cast<long long>(frames),
                seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
  std::string line = text;
  if (inputSize <= 0 || bytesRead < 0) return line;
  const int64_t read = std::min(bytesRead, inputSize);  // the file may have grown since
  // Whole percent rounded down: 100% only once everything has been read.
  std::snprintf(text, sizeof text, ", %d%%",
                static_cast<int>(static_cast<__int128>(read) * 100 / inputSize));
  line += text;
  // The time left assumes the rest is read at the rate so far: 10 s for 25 of 100 bytes gives 10 x
  // 75 / 25 = 30, shown as "0:30 left".
  if (read > 0 && read < inputSize && seconds > 0)
    line += ", " +
            Duration(seconds * static_cast<double>(inputSize - read) / static_cast<double>(read)) +
            " left";
  return line;
}

int32_t WorkersAffordable(const FrameFormat& format) {
  // Each filters a frame in one kernel call, over work lines of the whole frame (in and out).
  const size_t work =
      2 * WorkLineSamples(format) * sizeof(int16_t) * static_cast<size_t>(format.height);
  return static_cast<int32_t>(std::clamp<size_t>(kStreamMemoryBudget / work, 1, kMaxThreads));
}

int32_t RingSize(const FrameFormat& format, int32_t threads) {
  // frameBytes must not be 0. With frames of 3110400 bytes the budget holds 345, so 8 threads get
  // the 16 they want; with frames of 300000000 bytes it holds 3, and the ring is 3.
  const size_t affordable = std::max<size_t>(1, kStreamMemoryBudget / format.frameBytes);
  // Two frames per thread keep every worker busy while the reader and the writer catch up.
  return static_cast<int32_t>(std::min<size_t>(affordable, size_t{2} * std::max(threads, 1)));
}

StreamResult FilterY4mStream(std::FILE* in, std::FILE* out, const Y4mHeader& header,
                             const StreamSettings& settings) {
  StreamResult result;
  const FrameFormat& format = header.format;
  const bool asItWas = FiltersNothing(format, settings.filter);
  Y4mHeader written = header;
  if (!asItWas) written.line = ProgressiveHeader(header.line);
  if (!WriteY4mHeader(out, written)) {
    result.outputError = std::string("write failed: ") + std::strerror(errno);
    return result;
  }
  const int32_t ring = settings.threads > 1 ? RingSize(format, settings.threads) : 1;
  const int32_t wanted =
      settings.threads > 1 ? std::min({settings.threads, ring, WorkersAffordable(format)}) : 0;
  std::vector<Slot> slots(static_cast<size_t>(ring));
  Queue queue;
  std::vector<std::thread> threads;
  try {
    while (static_cast<int32_t>(threads.size()) < wanted)
      threads.emplace_back(Work, &queue, &format, &settings.filter);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: go on with those that started, or with none.
  }
  const auto workers = static_cast<int32_t>(threads.size());

  WorkBuffers work;  // when the frames are filtered here
  work.stripLines = kWholeFrame;
  Progress progress;
  progress.enabled = settings.progress;
  progress.in = in;
  progress.inputSize = settings.inputSize;
  int64_t read = 0;
  bool end = false;
  while (true) {
    while (!end && read - result.frames < ring) {
      Slot& slot = slots[static_cast<size_t>(read % ring)];
      slot.data.resize(format.frameBytes);
      const FrameRead status =
          ReadY4mFrame(in, format, read + 1, &slot.frameLine, slot.data.data(), &result.inputError);
      if (status != FrameRead::kFrame) {
        end = true;
        break;
      }
      slot.done = false;
      ++read;
      if (workers == 0) {
        Filter(format, settings.filter, &slot, &work);
        slot.done = true;
      } else {
        {
          std::lock_guard lock(queue.mutex);
          queue.pending.push_back(&slot);
        }
        queue.work.notify_one();
      }
    }
    if (result.frames == read) break;
    Slot& slot = slots[static_cast<size_t>(result.frames % ring)];
    {
      std::unique_lock lock(queue.mutex);
      queue.finished.wait(lock, [&] { return slot.done; });
    }
    if (slot.refused) {
      result.inputError =
          "frame " + std::to_string(result.frames + 1) + ": the kernel refused the picture";
      break;
    }
    if (!asItWas) slot.frameLine = ProgressiveFrameLine(slot.frameLine);
    if (!WriteY4mFrame(out, slot.frameLine, slot.data.data(), format.frameBytes)) {
      result.outputError = std::string("write failed: ") + std::strerror(errno);
      break;
    }
    ++result.frames;
    ShowProgress(&progress, result.frames, false);
  }
  {
    std::lock_guard lock(queue.mutex);
    queue.pending.clear();
    queue.stop = true;
  }
  queue.work.notify_all();
  for (std::thread& t : threads) t.join();
  if (progress.shown || progress.enabled) ShowProgress(&progress, result.frames, true);
  return result;
}

}  // namespace rerezez::tool
