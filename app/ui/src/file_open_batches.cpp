#include "tunsel-app-ui/file_open_batches.h"

#include <QMetaObject>

namespace tunsel::app {

FileOpenBatches::FileOpenBatches(std::unique_ptr<PrimaryInstance> primary, MainWindow* window)
    : primary_(std::move(primary)), window_(window), gate_(std::make_shared<Gate>()) {
  gate_->target = this;
  std::weak_ptr<Gate> gate = gate_;
  primary_->file_open_receiver().set_wake_up([gate] {
    // Runs on the listener thread: the batch is taken on the main thread.
    auto alive = gate.lock();
    if (!alive) return;
    std::scoped_lock lock(alive->mutex);
    if (alive->target == nullptr) return;
    QMetaObject::invokeMethod(
        alive->target, [target = alive->target] { static_cast<FileOpenBatches*>(target)->drain(); },
        Qt::QueuedConnection);
  });
}

FileOpenBatches::~FileOpenBatches() { release(); }

void FileOpenBatches::release() {
  {
    std::scoped_lock lock(gate_->mutex);
    gate_->target = nullptr;
  }
  primary_.reset();  // stops the listener and gives up the lock
}

void FileOpenBatches::drain() {
  if (!primary_) return;
  while (auto batch = primary_->file_open_receiver().try_receive()) {
    if (!window_) {
      release();  // the window is gone: this batch is dropped, and so is the instance
      return;
    }
    for (const auto& path : *batch) window_->open_path(path);
    window_->bring_forward();
  }
}

}  // namespace tunsel::app
