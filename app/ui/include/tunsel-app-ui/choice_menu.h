// The open choice list of a select field, drawn above everything else in the window next to
// its trigger: 30 px rows, the highlighted row filled, the current value checked. A press
// outside the list and its trigger closes it; the pointer never reaches what lies beneath.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <optional>
#include <vector>

#include "tunsel-app/imposition/select_field.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class ChoiceMenu final : public QWidget {
 public:
  ChoiceMenu(Viewer& viewer, QWidget* window);
  ~ChoiceMenu() override;
  // Shows, moves or hides the list; `card_form_shown` says whether the sidebar shows the
  // card of form 0 (else its list closes).
  void sync(const Theme& theme, Language language, bool card_form_shown);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  Viewer& viewer_;
  QScrollArea* scroll_ = nullptr;
  QWidget* rows_ = nullptr;
  std::optional<OpenSelect> built_for_;
  std::vector<SelectOption> options_;
  std::vector<QWidget*> row_widgets_;
  std::string built_current_;
  std::uint64_t scroll_handle_ = 0;
  std::size_t shown_highlight_ = SIZE_MAX;
  float shown_scroll_ = -1;
  std::optional<Rgb> styled_background_;
};

}  // namespace tunsel::app
