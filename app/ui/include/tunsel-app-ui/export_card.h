// The export overlay: a transparent backdrop over the whole window that takes every press (and
// closes the card), and the card 86 from the top and 12 from the left, 360 wide, with the
// eight kinds, the options of the selected kind, the hint line and "Export…". The card's
// content is built again when a choice it shows changed; the hint and the button follow the
// minimum-width field in place, so typing keeps the field's focus.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include "tunsel-app-ui/text_input.h"
#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class ExportOverlay final : public QWidget {
 public:
  ExportOverlay(Viewer& viewer, QWidget* window);
  // True when the card was built again (its controls move once laid out).
  bool sync(const Theme& theme, Language language);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuild(const Theme& theme, Language language);
  void update_footer(Language language);
  QString shown_state(const Theme& theme, Language language) const;

  Viewer& viewer_;
  QScrollArea* card_;
  // The minimum-width field outlives the card's content: its text and caret stay.
  TextInput* min_width_;
  QLabel* hint_ = nullptr;
  StyledButton* start_ = nullptr;
  QString built_for_;
  Language language_ = Language::English;
};

}  // namespace tunsel::app
