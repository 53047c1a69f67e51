// The start of the desktop program's window, once the UI application exists: the main window
// with the settings and the command-line files, the receiver of later launches' files, and
// the self-test set-up.
#pragma once

#include <QApplication>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app-ui/file_open_batches.h"
#include "tunsel-app-ui/main_window.h"
#include "tunsel-app/settings.h"
#include "tunsel-app/single_instance/primary_instance.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::app {

// Everything the command line, the settings file and the single-instance step produced.
struct LaunchState {
  std::optional<std::uint64_t> self_test_zoom_steps;  // present exactly under --self-test
  std::vector<std::filesystem::path> files;
  std::optional<std::filesystem::path> settings_path;
  Settings settings;  // under --self-test the MCP switch arrives off
  std::optional<UiMessage> settings_message;
  SharedIccProfile cmyk_profile;
  std::unique_ptr<PrimaryInstance> primary_instance;
};

// What lives while the event loop runs; destroyed before the application.
struct DesktopSession {
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<FileOpenBatches> file_opens;
};

// Runs the start routine in order; the only failure is a window that cannot be opened
// ("cannot open the window: …").
std::expected<DesktopSession, std::string> run_desktop_app(LaunchState state, QApplication& app);

}  // namespace tunsel::app
