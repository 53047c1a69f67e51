// The self-test run of the desktop program: a hidden window that shows the given file, waits
// for a sharp frame, times one draw, pans for 120 frames and quits. Results go to standard
// error; the exit code tells the outcome (0 passed, 2 the window's error, 3 no sharp frame
// within 30 s).
//
// With TUNSEL_SELF_TEST_EXPORT naming a folder, an export into it runs behind the pan, and a
// line after the pan's says whether it ran through the whole pan.
//
// The window tells the run about each frame it drew; what a sharp frame is, and the text of
// the OK line, are the window's business (SelfTestSubject).
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tunsel::app {

class SelfTestSubject {
 public:
  virtual ~SelfTestSubject() = default;
  // The message the window shows for a failure (a file that did not open), if any.
  virtual std::optional<std::string> self_test_error() const = 0;
  // True when the current view is complete: the page image and every tile it needs.
  virtual bool frame_is_sharp() const = 0;
  // The OK line's text after "self-test: OK: ", given the time since the start.
  virtual std::string self_test_report(double sharp_after_ms) const = 0;
  // Moves the page view by (dx, dy) logical pixels, without clamping, and asks for a redraw.
  virtual void pan_by(int dx, int dy) = 0;
  virtual std::uint64_t tiles_rendered() const = 0;
  // Starts the window's dearest export of the open document into `folder`, as the export
  // card does; false when it cannot start.
  virtual bool start_background_export(const std::filesystem::path& folder) = 0;
  // Cancels the export; answers whether it was still running.
  virtual bool end_background_export() = 0;
};

// Starts the 30-second guard on a thread of its own: if the process still runs then, it
// prints the FAILED line, flushes standard error and ends with std::_Exit(3), running no
// destructors under the UI thread.
void start_self_test_guard();

// Prints "self-test: FAILED: {message}", flushes and ends with std::_Exit(2).
[[noreturn]] void fail_self_test(const std::string& message);

// The run's state in the window: created when the start routine has opened the files and
// applied the zoom steps.
class SelfTestRun {
 public:
  SelfTestRun(QWidget* window, SelfTestSubject* subject);

  // Called by the window after each frame it drew.
  void on_frame();
  std::uint32_t phase() const { return phase_; }
  // A stored overview or tile asks for a timed redraw, so slow draws show all run long.
  void result_stored();

 private:
  void time_one_draw();
  void start_pan();

  QPointer<QWidget> window_;
  SelfTestSubject* subject_;
  QElapsedTimer started_;
  std::uint32_t phase_ = 0;
};

}  // namespace tunsel::app
