// The one QApplication of the UI tests, on the offscreen platform so no display is needed.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "tunsel-app-ui/background_tasks.h"

namespace tunsel::app::testing {

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "tunsel-app-ui_tests";
  static char* argv[] = {name, nullptr};
  // A test may end while a window's render is still running: it ends with the test, before
  // the exit takes down what the render uses.
  struct FinishJobs final : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { finish_background_jobs(); }
  };
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::UnitTest::GetInstance()->listeners().Append(new FinishJobs());
    std::atexit(finish_background_jobs);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the event loop until `done` or `timeout_ms`; answers `done()`.
inline bool spin_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  qt_app();
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeout_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

}  // namespace tunsel::app::testing
