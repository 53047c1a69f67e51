#include "flush_crew.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tunsel::platform::os {
namespace {

// One call's lanes. A crew thread may come to it after the caller returned and finds no lane
// left, so the crew shares it.
struct FlushJob {
  FlushJob(std::size_t lanes, const std::function<void(std::size_t)>& lane)
      : lanes(lanes), lane(lane) {}
  // One lane that nobody waits for: the job keeps the work itself.
  explicit FlushJob(std::function<void()> work)
      : lanes(1), owned([work = std::move(work)](std::size_t) { work(); }), lane(owned) {}

  // Runs lanes until none is left to take.
  void work() {
    for (std::size_t i = next.fetch_add(1); i < lanes; i = next.fetch_add(1)) {
      lane(i);
      std::lock_guard lock(mutex);
      if (++finished == lanes) all_finished.notify_all();
    }
  }

  void wait() {
    std::unique_lock lock(mutex);
    all_finished.wait(lock, [&] { return finished == lanes; });
  }

  const std::size_t lanes;
  const std::function<void(std::size_t)> owned;  // empty unless the job keeps its work
  const std::function<void(std::size_t)>& lane;  // valid while a lane is unfinished
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable all_finished;
  std::size_t finished = 0;
};

class FlushCrew {
 public:
  void offer(const std::shared_ptr<FlushJob>& job, std::size_t helpers) {
    {
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < helpers; ++i) queue_.push_back(job);
      add_threads();
    }
    queued_.notify_all();
  }

  // Queues a job that only the crew runs; false when the crew has no thread to run it.
  bool offer_alone(const std::shared_ptr<FlushJob>& job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(job);
      add_threads();
      if (threads_ == 0) {
        queue_.pop_back();
        return false;
      }
    }
    queued_.notify_one();
    return true;
  }

 private:
  [[noreturn]] void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      queued_.wait(lock, [&] { return !queue_.empty(); });
      std::shared_ptr<FlushJob> job = std::move(queue_.front());
      queue_.pop_front();
      --idle_;
      lock.unlock();
      job->work();
      job.reset();
      lock.lock();
      ++idle_;
    }
  }

  // With the lock held: starts threads until every queued job has an idle one, within the
  // crew's size.
  void add_threads() {
    while (idle_ < queue_.size() && threads_ < kMaxFlushThreads - 1) {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (const std::system_error&) {
        return;  // no thread to spare: callers take their own lanes
      }
      ++threads_;
      ++idle_;  // counted until it waits for the first time
    }
  }

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::shared_ptr<FlushJob>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

// Never destroyed: its threads wait for work until the process ends.
FlushCrew& the_crew() {
  static FlushCrew* const crew = new FlushCrew;
  return *crew;
}

}  // namespace

void run_flush_lanes(std::size_t lanes, const std::function<void(std::size_t)>& lane) {
  if (lanes == 0) return;
  const auto job = std::make_shared<FlushJob>(lanes, lane);
  if (lanes > 1) the_crew().offer(job, lanes - 1);
  job->work();
  job->wait();
}

bool run_flush_behind(std::function<void()> work) {
  return the_crew().offer_alone(std::make_shared<FlushJob>(std::move(work)));
}

}  // namespace tunsel::platform::os
