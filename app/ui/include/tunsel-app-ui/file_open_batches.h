// The primary instance's receiver of file-open batches: every batch that a later launch hands
// over is opened in the main window on the main thread, and the window comes forward. It owns
// the PrimaryInstance: destroying it (or the window going away) releases the instance.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>

#include "tunsel-app-ui/main_window.h"
#include "tunsel-app/single_instance/primary_instance.h"

namespace tunsel::app {

class FileOpenBatches final : public QObject {
 public:
  FileOpenBatches(std::unique_ptr<PrimaryInstance> primary, MainWindow* window);
  ~FileOpenBatches() override;

 private:
  // What the listener thread's wake-up call reaches: this object, while it lives.
  struct Gate {
    std::mutex mutex;
    QObject* target = nullptr;
  };

  void drain();
  void release();

  std::unique_ptr<PrimaryInstance> primary_;
  QPointer<MainWindow> window_;
  std::shared_ptr<Gate> gate_;
};

}  // namespace tunsel::app
