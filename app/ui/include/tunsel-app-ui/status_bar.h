// The 30 px row along the bottom of the window: the page caption beside a ruler icon, the main
// label, the ink readout under the pointer, the export's state with its controls and the
// render statistics. It keeps no state of its own: `sync` brings it up to the viewer's state
// on every frame and touches a child only when its text or look changed.
#pragma once

#include <QLabel>
#include <QWidget>
#include <optional>

#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class ExportBar;

class StatusBar final : public QWidget {
 public:
  StatusBar(Viewer& viewer, QWidget* parent);
  // `view_dpi` is the current view request's resolution, 0 without one.
  void sync(const Theme& theme, Language language, double view_dpi);

  QString caption_text() const;
  QString main_text() const { return main_->text(); }
  QString readout_text() const { return readout_->text(); }
  QString statistics_text() const { return statistics_->text(); }
  QString export_text() const;

 private:
  Viewer& viewer_;
  QWidget* caption_group_;
  QLabel* ruler_;
  QLabel* caption_;
  QLabel* main_;
  QLabel* readout_;
  ExportBar* export_;
  QLabel* statistics_;
  std::optional<Rgb> styled_text_;
};

}  // namespace tunsel::app
