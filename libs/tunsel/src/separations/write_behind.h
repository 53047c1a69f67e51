// Writes that run behind the work that makes them: one job at a time on a thread of its own,
// in the order they were started, so that a band's strips go to their files while the next
// band is counted and encoded.
#pragma once

#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "tunsel/core_error.h"

namespace tunsel::separations {

class WriteBehind {
 public:
  using Job = std::function<std::expected<void, CoreError>()>;

  WriteBehind();
  // Waits for the job in flight, then ends the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Waits for the job before, then starts `job`, unless a job before failed: then `job` is
  // not started and the first failure comes back (and comes back from every later call).
  std::expected<void, CoreError> start(Job job);
  // Waits for the job in flight; the first failure of any job, if one failed.
  std::expected<void, CoreError> wait();

 private:
  void work();
  // With the lock held: waits until no job runs, then gives the first failure.
  std::expected<void, CoreError> idle(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;  // a job started or ended, or the end asked for
  Job job_;                          // the job to run; empty when none is waiting
  bool running_ = false;             // a job was handed over and has not ended
  bool ending_ = false;
  std::optional<CoreError> failure_;
  std::thread thread_;  // last: it starts once every member above exists
};

}  // namespace tunsel::separations
