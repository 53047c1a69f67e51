/*
 * Starts one desktop run: it sets up fonts, key handling and quitting, builds one main window,
 * gives it the settings and then the files, and returns a session that owns the window and the
 * receiver of later file requests. The caller must keep that session alive while the application
 * runs, as dropping it destroys both. A self-test takes the same path with the window kept off the
 * screen.
 */
#include "tunsel-app-ui/desktop_app.h"

#include <QScreen>
#include <cstdio>

#include <fmt/format.h>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app-ui/key_dispatcher.h"
#include "tunsel-app/self_test.h"

namespace tunsel::app {

std::expected<DesktopSession, std::string> run_desktop_app(LaunchState state, QApplication& app) {
  const bool self_test = state.self_test_zoom_steps.has_value();
  register_builtin_fonts();
  // Every binding text is parsed here, before any window exists; the dispatcher then serves
  // every window of the run.
  (void)window_key_bindings();
  KeyDispatcher::install();
  app.setQuitOnLastWindowClosed(false);
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
  if (self_test) start_self_test_guard();

  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return std::unexpected("cannot open the window: no screen");
  DesktopSession session;
  session.window = std::make_unique<MainWindow>(state.cmyk_profile);
  MainWindow& window = *session.window;
  window.resize(1200, 900);
  QRect bounds(QPoint(0, 0), QSize(1200, 900));
  // Centred in the screen area left free by panels: with 1920 x 1040 at (0, 0) the top left corner
  // lands at (360, 70).
  bounds.moveCenter(screen->availableGeometry().center());
  window.move(bounds.topLeft());
  if (self_test) {
    // Drawn like a shown window, never put on the screen and never focused.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
  }
  window.show();

  window.set_settings(state.settings, state.settings_path, std::move(state.settings_message));
  window.setFocus();
  for (const auto& file : state.files) window.open_path(file);

  if (self_test) {
    float zoom = 1.0f;
    // A count of 3 climbs three rungs from 1.0; the climb ends early once kMaxZoom is reached.
    for (std::uint64_t i = 0; i < *state.self_test_zoom_steps && zoom < kMaxZoom; ++i) {
      zoom = ladder_zoom_in(zoom);
    }
    window.set_zoom(FitMode::Free, zoom);
    std::fputs(fmt::format("self-test: started: hidden window 1200 x 900, {} of {} files open, "
                           "free zoom {:.2f}\n",
                           window.tab_count(), state.files.size(), zoom)
                   .c_str(),
               stderr);
    std::fflush(stderr);
    window.start_self_test();
    window.update();
  }
  // Set up after the launch files are opened, so files from later batches come behind them.
  if (state.primary_instance) {
    session.file_opens =
        std::make_unique<FileOpenBatches>(std::move(state.primary_instance), &window);
  }
  if (!self_test) {
    window.raise();
    window.activateWindow();
  }
  return session;
}

}  // namespace tunsel::app
