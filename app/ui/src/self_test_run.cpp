/*
 * Runs a timed check of the window and prints the results to stderr. on_frame() waits for two
 * sharp frames: the first schedules a draw to be timed, the second reports success and starts a
 * scripted pan, whose end quits the application. Failure and timeout leave the process at once
 * with their own exit codes.
 */
#include "tunsel-app-ui/self_test_run.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/os/user_folders.h"
#include "tunsel-app/self_test.h"

namespace tunsel::app {
namespace {

// With a gap of 7 ms the pan lasts at least 840 ms.
constexpr int kPanFrames = 120;
constexpr int kPanFrameGapMs = 7;

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Lays out, paints and hands the window's frame to the screen at once; the milliseconds it
// took.
double timed_draw(QWidget* window) {
  QElapsedTimer timer;
  timer.start();
  if (window != nullptr) {
    // Pending layout is done now, so that its cost falls inside the measured time; repaint()
    // likewise paints at once, where update() would only queue it.
    QApplication::sendPostedEvents(window, QEvent::LayoutRequest);
    window->repaint();
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct PanState {
  std::vector<double> frame_ms;
  std::vector<double> build_ms;
  int frame = 0;
};

}  // namespace

// Uses its own thread, so it fires even when the event loop hangs. Nothing here cancels it: the
// pan must also finish within the 30 seconds.
void start_self_test_guard() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    print_line(self_test_timeout_line());
    std::_Exit(3);
  }).detach();
}

void fail_self_test(const std::string& message) {
  print_line("self-test: FAILED: " + message);
  std::_Exit(2);
}

SelfTestRun::SelfTestRun(QWidget* window, SelfTestSubject* subject)
    : window_(window), subject_(subject) {
  started_.start();
}

// Frames that are not sharp leave the phase unchanged; once it reaches 2, further calls do
// nothing.
void SelfTestRun::on_frame() {
  if (phase_ > 1) return;
  if (auto error = subject_->self_test_error()) fail_self_test(*error);
  if (!subject_->frame_is_sharp()) return;
  ++phase_;
  if (phase_ == 1) {
    // Deferred to the event loop, so the draw does not run inside this call.
    QTimer::singleShot(0, window_, [this] { time_one_draw(); });
    return;
  }
  const double sharp_after = static_cast<double>(started_.nsecsElapsed()) / 1e6;
  print_line("self-test: OK: " + subject_->self_test_report(sharp_after));
  start_pan();
}

void SelfTestRun::result_stored() {
  QTimer::singleShot(0, window_, [this] { time_one_draw(); });
}

void SelfTestRun::time_one_draw() {
  const double ms = timed_draw(window_);
  if (ms > 5) print_line(fmt::format("self-test: draw (layout, paint, GPU upload): {:.1f} ms", ms));
}

void SelfTestRun::start_pan() {
  // Test seam: the pan's frames while the window exports.
  const std::optional<std::string> export_folder =
      platform::os::environment_value("TUNSEL_SELF_TEST_EXPORT");
  const bool exporting = export_folder && !export_folder->empty();
  if (exporting && !subject_->start_background_export(*export_folder)) {
    fail_self_test("the export did not start");
  }
  // Shared with the timer's handler, which outlives this function.
  auto state = std::make_shared<PanState>();
  state->frame_ms.reserve(kPanFrames);
  state->build_ms.reserve(kPanFrames);
  auto* timer = new QTimer();
  timer->setInterval(kPanFrameGapMs);
  QPointer<QWidget> window = window_;
  SelfTestSubject* subject = subject_;
  QObject::connect(timer, &QTimer::timeout, timer, [state, timer, window, subject, exporting] {
    if (state->frame < kPanFrames) {
      // The first 60 steps go one way and the last 60 back: 960 and 480 units each way.
      const int step = state->frame < kPanFrames / 2 ? -1 : 1;
      // If the window is gone, frames are still counted, so the run ends normally.
      if (window) {
        // A frame is the scroll with the view's upkeep, then the draw.
        SelfTestCounters& counters = self_test_counters();
        // The counter accumulates, so the difference is this frame's share.
        const std::uint64_t built_before = counters.view_build_nanos.load();
        QElapsedTimer scroll;
        scroll.start();
        subject->pan_by(16 * step, 8 * step);
        const double scroll_ms = static_cast<double>(scroll.nsecsElapsed()) / 1e6;
        state->frame_ms.push_back(scroll_ms + timed_draw(window));
        state->build_ms.push_back(
            static_cast<double>(counters.view_build_nanos.load() - built_before) / 1e6);
      }
      ++state->frame;
      return;
    }
    timer->stop();
    // Deferred because the timer is still running this handler.
    timer->deleteLater();
    const std::uint64_t tiles = window ? subject->tiles_rendered() : 0;
    print_line(
        fmt::format("self-test: pan: {} frames: {}; of which building the view: {}; {} "
                    "tiles rendered in all",
                    kPanFrames, pan_timing_summary(state->frame_ms),
                    pan_timing_summary(state->build_ms), tiles));
    if (exporting) {
      print_line(window && subject->end_background_export()
                     ? "self-test: export: running through the whole pan"
                     : "self-test: export: ended during the pan");
    }
    QCoreApplication::quit();
  });
  timer->start();
}

}  // namespace tunsel::app
