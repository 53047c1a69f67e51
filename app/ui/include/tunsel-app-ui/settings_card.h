// The settings overlay: a transparent backdrop over the whole window that takes every press
// (and closes the card), and the card at the top right with its eight rows. The card's
// content is built again whenever something it shows changed, and left alone otherwise.
#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <optional>

#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class SettingsOverlay final : public QWidget {
 public:
  SettingsOverlay(Viewer& viewer, QWidget* window);
  // True when the card was built again (its controls move once laid out).
  bool sync(const Theme& theme, Language language);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuild(const Theme& theme, Language language);
  QString shown_state(const Theme& theme, Language language) const;

  Viewer& viewer_;
  QScrollArea* card_;
  QString built_for_;
  // Where the card was scrolled before its content was rebuilt, until the new content is laid
  // out far enough to stand there again: a click lands in view of its result.
  std::optional<int> pending_scroll_;
};

}  // namespace tunsel::app
