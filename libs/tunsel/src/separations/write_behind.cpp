/*
 * Passes one job at a time to a worker thread through a single slot guarded by the mutex. Callers
 * and worker sleep on the same condition variable, so each wait checks its own predicate.
 */
#include "separations/write_behind.h"

#include <exception>
#include <utility>

namespace tunsel::separations {

WriteBehind::WriteBehind() : thread_([this] { work(); }) {}

WriteBehind::~WriteBehind() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !running_; });
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::expected<void, CoreError> WriteBehind::idle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return !running_; });
  if (failure_) return std::unexpected(*failure_);
  return {};
}

std::expected<void, CoreError> WriteBehind::start(Job job) {
  {
    std::unique_lock lock(mutex_);
    if (auto before = idle(lock); !before) return before;
    job_ = std::move(job);
    // Set here and not by the worker, so a wait() that comes before the worker wakes still blocks.
    running_ = true;
  }
  changed_.notify_all();
  return {};
}

std::expected<void, CoreError> WriteBehind::wait() {
  std::unique_lock lock(mutex_);
  return idle(lock);
}

void WriteBehind::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return ending_ || job_ != nullptr; });
    if (job_ == nullptr) return;  // ending, and nothing left to run
    Job job = std::move(job_);
    // A moved-from std::function is left unspecified; without this reset the loop could run again
    // on a stale job.
    job_ = nullptr;
    lock.unlock();
    std::expected<void, CoreError> done = [&]() -> std::expected<void, CoreError> {
      try {
        return job();
      } catch (const std::exception& e) {
        // An exception leaving the thread's function would end the process through std::terminate.
        return std::unexpected(CoreError{CoreError::Inner{e.what()}});
      }
    }();
    lock.lock();
    if (!done && !failure_) failure_ = std::move(done.error());
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace tunsel::separations
