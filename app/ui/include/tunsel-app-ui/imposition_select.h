// A select field of the imposition card: the trigger that shows the current choice and opens
// the one choice list of the window, and answers the select keys while it has the focus.
#pragma once

#include <QWidget>

#include "tunsel-app-ui/key_dispatcher.h"
#include "tunsel-app/imposition/select_field.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class SelectTrigger final : public QWidget, public ActionTarget {
 public:
  SelectTrigger(Viewer& viewer, std::uint8_t form, SelectKind kind, QWidget* parent);
  void sync(const Theme& theme, Language language);
  void run_action(Action action) override;
  bool open() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  Viewer& viewer_;
  std::uint8_t form_;
  SelectKind kind_;
  Theme theme_;
  QString text_;
  bool painted_open_ = false;
};

}  // namespace tunsel::app
