/*
 * A locked queue that carries file batches from senders to a receiver, which takes them one by one
 * and can be woken by a callback.
 */
#include "tunsel-app/single_instance/file_open_channel.h"

namespace tunsel::app {

bool FileOpenChannel::send(FileBatch batch) {
  std::shared_ptr<std::function<void()>> wake_up;
  {
    std::scoped_lock lock(mutex_);
    if (closed_) return false;
    batches_.push_back(std::move(batch));
    // The copied pointer keeps the callback alive if set_wake_up or close replaces it during the
    // call.
    wake_up = wake_up_;
  }
  // Outside the lock: the wake-up call may take the batch at once.
  if (wake_up && *wake_up) (*wake_up)();
  return true;
}

std::optional<FileBatch> FileOpenChannel::try_receive() {
  std::scoped_lock lock(mutex_);
  if (batches_.empty()) return std::nullopt;
  FileBatch batch = std::move(batches_.front());
  batches_.pop_front();
  return batch;
}

void FileOpenChannel::set_wake_up(std::function<void()> wake_up) {
  auto shared = std::make_shared<std::function<void()>>(std::move(wake_up));
  bool waiting = false;
  {
    std::scoped_lock lock(mutex_);
    wake_up_ = shared;
    // Batches sent before the callback was set have woken nobody, so it is called once for them.
    waiting = !batches_.empty();
  }
  if (waiting && *shared) (*shared)();
}

// Final: waiting batches are dropped and later sends return false.
void FileOpenChannel::close() {
  std::scoped_lock lock(mutex_);
  closed_ = true;
  batches_.clear();
  wake_up_.reset();
}

bool FileOpenChannel::closed() const {
  std::scoped_lock lock(mutex_);
  return closed_;
}

}  // namespace tunsel::app
