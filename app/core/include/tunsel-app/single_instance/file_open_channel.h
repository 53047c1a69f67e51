// The channel on which the listener thread hands batches of paths to the main thread.
//
// Unbounded; a send fails once the receiving end is closed. The receiver does not block: it
// registers a wake-up call that the sender runs (on the sender's thread) after each batch,
// and the main thread then takes the batches with `try_receive` from its own event loop.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tunsel::app {

using FileBatch = std::vector<std::filesystem::path>;

class FileOpenChannel {
 public:
  // Queues the batch and runs the wake-up call; false when the receiver is closed.
  bool send(FileBatch batch);
  std::optional<FileBatch> try_receive();
  // Runs `wake_up` after every later send (and once now when batches are waiting).
  void set_wake_up(std::function<void()> wake_up);
  // Drops waiting batches; later sends fail.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<FileBatch> batches_;
  std::shared_ptr<std::function<void()>> wake_up_;
  bool closed_ = false;
};

}  // namespace tunsel::app
