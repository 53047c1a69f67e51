// The shared task layer of the viewer: slow work runs as a job on a pool of background
// threads, and its outcome is applied on the main thread by a queued call that holds a
// QPointer to the widget it concerns, so an outcome that arrives after the widget is gone is
// dropped without a word.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tunsel::app {

// The pool of the viewer's jobs: about four threads, so that renders (which fan out on the
// data-parallel pool themselves) do not crowd the machine.
QThreadPool& background_pool();

// Drops the jobs not yet started and waits for the running ones. The process calls it before
// it ends: a job still rendering while the libraries it uses are torn down would crash the
// exit.
void finish_background_jobs();

// Runs `job()` on the pool, then `apply(target, outcome)` on the main thread while `target`
// still exists. `job` must only touch the shared, read-only inputs it captured.
template <class Target, class Job, class Apply>
void run_background(Target* target, Job job, Apply apply) {
  using Outcome = std::invoke_result_t<Job&>;
  QPointer<Target> weak(target);
  background_pool().start([weak, job = std::move(job), apply = std::move(apply)]() mutable {
    auto outcome = std::make_shared<Outcome>(job());
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [weak, apply = std::move(apply), outcome]() mutable {
          if (weak) apply(*weak, std::move(*outcome));
        },
        Qt::QueuedConnection);
  });
}

// Runs `tick(target)` on the main thread every 100 ms until it answers false or `target` is
// gone (the export ticker: redraw while the export runs).
void run_ticker(QObject* target, std::function<bool(QObject&)> tick);

}  // namespace tunsel::app
