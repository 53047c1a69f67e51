// The main window as far as the start routine needs it: documents opened as tabs, the
// settings with their message, the empty state's text in the interface language, and the
// self-test hooks. The page view itself is not here.
#pragma once

#include <QLabel>
#include <QTabBar>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app-ui/self_test_run.h"
#include "tunsel-app/settings.h"
#include "tunsel-app/ui_text.h"
#include "tunsel/ink/icc_profile.h"
#include "tunsel/source_document.h"

namespace tunsel::app {

enum class FitMode { FitPage, FitWidth, Free };

class MainWindow final : public QWidget, public SelfTestSubject {
 public:
  explicit MainWindow(SharedIccProfile cmyk_profile);
  ~MainWindow() override;

  void set_settings(const Settings& settings, std::optional<std::filesystem::path> path,
                    std::optional<UiMessage> message);
  // Opens `path` as a new tab, or activates the tab that already shows it. A file that
  // cannot be opened becomes the window's error message; nothing else changes.
  void open_path(const std::filesystem::path& path);
  // Brings the window forward, as a hand-off from a later launch does.
  void bring_forward();
  void set_zoom(FitMode fit, double zoom);
  void start_self_test();

  Language language() const { return settings_.language; }
  double zoom() const { return zoom_; }
  std::size_t tab_count() const { return documents_.size(); }
  QString shown_text() const;

  // SelfTestSubject
  std::optional<std::string> self_test_error() const override;
  bool frame_is_sharp() const override;
  std::string self_test_report(double sharp_after_ms) const override;
  void pan_by(int dx, int dy) override;
  std::uint64_t tiles_rendered() const override { return 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct OpenDocument {
    std::filesystem::path path;
    std::shared_ptr<const SourceDocument> document;
  };

  void refresh();
  void write_report() const;
  QString settings_line() const;

  SharedIccProfile cmyk_profile_;
  Settings settings_;
  std::optional<std::filesystem::path> settings_path_;
  std::optional<UiMessage> settings_message_;
  std::optional<UiMessage> error_message_;
  std::vector<OpenDocument> documents_;
  FitMode fit_ = FitMode::FitPage;
  double zoom_ = 1.0;
  double scroll_x_ = 0;
  double scroll_y_ = 0;
  std::uint64_t activations_ = 0;
  QTabBar* tabs_ = nullptr;
  QLabel* text_ = nullptr;
  QLabel* status_ = nullptr;
  std::unique_ptr<SelfTestRun> self_test_;
};

}  // namespace tunsel::app
