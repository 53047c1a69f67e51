// Choosing the window system before the UI application exists. Qt ends the process when the
// plugin it picks cannot reach a display (no DISPLAY, a server that is gone); the program must
// instead say that it cannot open the window, and why.
#pragma once

#include <optional>
#include <string>

namespace tunsel::app {

class WindowPlatformProbe {
 public:
  // Before the QApplication: when no platform was asked for (QT_QPA_PLATFORM unset), lets Qt
  // fall back to its offscreen plugin rather than abort, and keeps what the window-system
  // plugins report while the application starts.
  static WindowPlatformProbe before_application();
  WindowPlatformProbe(const WindowPlatformProbe&) = delete;
  WindowPlatformProbe& operator=(const WindowPlatformProbe&) = delete;
  WindowPlatformProbe(WindowPlatformProbe&& other) noexcept;
  ~WindowPlatformProbe();

  // After the QApplication exists: "cannot open the window: {reason}" when Qt had to fall back
  // because no display could be reached; nothing when a window system (or the platform that
  // was asked for) serves.
  std::optional<std::string> failure();

 private:
  WindowPlatformProbe() = default;
  bool fallback_ = false;
  bool listening_ = false;
};

}  // namespace tunsel::app
