#include "tunsel-app-ui/window_platform.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <mutex>

namespace tunsel::app {

namespace {

std::mutex reasons_lock;
QString first_reason;
QtMessageHandler previous_handler = nullptr;

// The first thing a window-system plugin says (qt.qpa.*, "could not connect to display :1") is
// the reason; every message still reaches the handler that was there before.
void keep_platform_messages(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
  if (context.category != nullptr && QByteArray(context.category).startsWith("qt.qpa")) {
    const std::lock_guard lock(reasons_lock);
    if (first_reason.isEmpty()) first_reason = message;
  }
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

// The platforms tried in order: the one Qt would pick on its own first, offscreen last.
QByteArray platforms_with_fallback() {
  const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland" &&
                       qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
  return wayland ? "wayland;xcb;offscreen" : "xcb;offscreen";
}

}  // namespace

WindowPlatformProbe WindowPlatformProbe::before_application() {
  WindowPlatformProbe probe;
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return probe;
  qputenv("QT_QPA_PLATFORM", platforms_with_fallback());
  probe.fallback_ = true;
  probe.listening_ = true;
  previous_handler = qInstallMessageHandler(keep_platform_messages);
  return probe;
}

WindowPlatformProbe::WindowPlatformProbe(WindowPlatformProbe&& other) noexcept
    : fallback_(other.fallback_), listening_(other.listening_) {
  other.listening_ = false;
}

WindowPlatformProbe::~WindowPlatformProbe() {
  if (listening_) qInstallMessageHandler(previous_handler);
}

std::optional<std::string> WindowPlatformProbe::failure() {
  if (listening_) {
    qInstallMessageHandler(previous_handler);
    listening_ = false;
  }
  // Children of this process (a PDF opened from the window) choose for themselves again.
  if (fallback_) qunsetenv("QT_QPA_PLATFORM");
  if (!fallback_ || QGuiApplication::platformName() != "offscreen") return std::nullopt;
  const std::lock_guard lock(reasons_lock);
  const QString reason = first_reason.isEmpty() ? QStringLiteral("no display") : first_reason;
  return "cannot open the window: " + reason.trimmed().toStdString();
}

}  // namespace tunsel::app
