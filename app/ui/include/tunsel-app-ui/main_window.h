// The main window: the root of the viewer's widgets (tab bar, toolbar, sidebar or rail, canvas,
// pages strip, status line). Every change of the viewer calls `notify()`; the calls coalesce
// into one queued `sync()`, which runs the viewer's upkeep and brings the widgets up to date.
// It routes the window-wide input: actions, dropped files, pointer moves and releases.
#pragma once

#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app-ui/choice_menu.h"
#include "tunsel-app-ui/imposition_save_dialog.h"
#include "tunsel-app-ui/imposition_view.h"
#include "tunsel-app-ui/key_dispatcher.h"
#include "tunsel-app-ui/preset_browser.h"
#include "tunsel-app-ui/self_test_run.h"
#include "tunsel-app-ui/viewer_services.h"
#include "tunsel-app/settings.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::app {

class TabBar;
class Toolbar;
class SidebarColumn;
class Rail;
class PageCanvas;
class PagesStrip;
class StatusBar;
class SettingsOverlay;
class ExportOverlay;

class MainWindow final : public QWidget, public SelfTestSubject, public ActionTarget {
 public:
  explicit MainWindow(SharedIccProfile cmyk_profile);
  ~MainWindow() override;

  void set_settings(const Settings& settings, std::optional<std::filesystem::path> path,
                    std::optional<UiMessage> message);
  // Opens `path` as a new tab, or activates the tab that already shows it. A file that
  // cannot be read or opened gets a tab that shows why.
  void open_path(const std::filesystem::path& path);
  // Brings the window forward, as a hand-off from a later launch does.
  void bring_forward();
  void set_zoom(FitMode fit, double zoom);
  void start_self_test();
  // After a stored overview or tile: the self-test times a redraw.
  void result_stored();
  void open_file_dialog();

  // Asks for one sync of the widgets with the viewer; many asks before it runs give one.
  void notify();
  void sync();

  Viewer& viewer() { return viewer_; }
  const Theme& theme() const { return theme_; }
  Language language() const { return viewer_.settings.language; }
  double zoom() const { return viewer_.view().view.zoom; }
  // The tabs that hold a document.
  std::size_t tab_count() const;
  // The canvas's empty-state text; empty while a page is shown.
  QString shown_text() const;

  // ActionTarget
  void run_action(Action action) override;

  // SelfTestSubject
  std::optional<std::string> self_test_error() const override;
  bool frame_is_sharp() const override;
  std::string self_test_report(double sharp_after_ms) const override;
  void pan_by(int dx, int dy) override;
  std::uint64_t tiles_rendered() const override { return viewer_.tiles_rendered(); }
  bool start_background_export(const std::filesystem::path& folder) override;
  bool end_background_export() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void write_report() const;
  bool window_looks_light() const;

  WindowServices services_;
  Viewer viewer_;
  Theme theme_;
  bool sync_queued_ = false;
  std::uint64_t activations_ = 0;
  TabBar* tab_bar_ = nullptr;
  Toolbar* toolbar_ = nullptr;
  SidebarColumn* sidebar_ = nullptr;
  Rail* rail_ = nullptr;
  PageCanvas* canvas_ = nullptr;
  PagesStrip* pages_ = nullptr;
  StatusBar* status_bar_ = nullptr;
  SettingsOverlay* settings_card_ = nullptr;
  ExportOverlay* export_card_ = nullptr;
  PresetBrowser* preset_browser_ = nullptr;
  PresetSaveDialog* save_dialog_ = nullptr;
  ChoiceMenu* choice_menu_ = nullptr;
  ImpositionArea* imposition_area_ = nullptr;
  ImpositionSheetsStrip* sheets_strip_ = nullptr;
  ImpositionFooter* imposition_footer_ = nullptr;
  ImpositionPlanCache imposition_plan_;
  std::optional<ImpositionViewTexts> imposition_texts_;  // while the view is on
  std::optional<Rgb> styled_background_;
  std::unique_ptr<SelfTestRun> self_test_;
};

}  // namespace tunsel::app
