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

namespace rerezez::tool {
namespace {

struct Slot {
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
  WorkBuffers work;  // each thread keeps its own, warm in its caches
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

// "\r1234 frames, 56.7 fps" on standard error, at most twice a second and once at the end.
struct Progress {
  bool enabled = false;
  bool shown = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last = start;
};

void ShowProgress(Progress* p, int64_t frames, bool last) {
  if (!p->enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (!last && now - p->last < std::chrono::milliseconds(500)) return;
  p->last = now;
  const double seconds = std::chrono::duration<double>(now - p->start).count();
  std::fprintf(stderr, "\rrerezez: %lld frames, %.1f fps ", static_cast<long long>(frames),
               seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
  p->shown = true;
  if (last) std::fputc('\n', stderr);
}

}  // namespace

int32_t RingSize(const FrameFormat& format, int32_t threads) {
  const size_t affordable = std::max<size_t>(1, kStreamMemoryBudget / format.frameBytes);
  // Two frames per thread keep every worker busy while the reader and the writer catch up.
  return static_cast<int32_t>(std::min<size_t>(affordable, size_t{2} * std::max(threads, 1)));
}

StreamResult FilterY4mStream(std::FILE* in, std::FILE* out, const Y4mHeader& header,
                             const StreamSettings& settings) {
  StreamResult result;
  const FrameFormat& format = header.format;
  if (!WriteY4mHeader(out, header)) {
    result.outputError = std::string("write failed: ") + std::strerror(errno);
    return result;
  }
  const int32_t ring = settings.threads > 1 ? RingSize(format, settings.threads) : 1;
  const int32_t wanted = settings.threads > 1 ? std::min(settings.threads, ring) : 0;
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
  Progress progress;
  progress.enabled = settings.progress;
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
