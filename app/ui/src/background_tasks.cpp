/*
 * Runs jobs on one process-wide pool of at most four threads, and polls an object from a timer
 * that deletes itself.
 */
#include "tunsel-app-ui/background_tasks.h"

#include <QTimer>

namespace tunsel::app {

QThreadPool& background_pool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();  // lives as long as the process: jobs may outlast windows
    p->setMaxThreadCount(4);
    return p;
  }();
  return *pool;
}

void finish_background_jobs() {
  // Jobs not yet begun are dropped; only the running ones are waited for.
  background_pool().clear();
  background_pool().waitForDone();
}

void run_ticker(QObject* target, std::function<bool(QObject&)> tick) {
  QPointer<QObject> weak(target);
  auto* timer = new QTimer();
  timer->setInterval(100);
  QObject::connect(timer, &QTimer::timeout, timer, [weak, timer, tick = std::move(tick)] {
    // The weak pointer is tested first, so the tick never sees a destroyed target.
    if (!weak || !tick(*weak)) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

}  // namespace tunsel::app
