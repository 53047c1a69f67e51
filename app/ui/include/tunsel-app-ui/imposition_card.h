// The imposition card of one form (0 the sidebar's, 1 the preset browser's draft): the
// editable card, or the read-only summary of a saved factory layout with the controls that
// still apply. The widgets are made once per language and appearance; each frame only shows,
// hides and refreshes them from the form.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "tunsel-app-ui/text_input.h"
#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class SelectTrigger;

class ImpositionCard final : public QWidget {
 public:
  ImpositionCard(Viewer& viewer, std::uint8_t form, const Theme& theme, Language language,
                 QWidget* parent);
  void sync(const Theme& theme, Language language);

 private:
  QWidget* add_row(QWidget* column, const QString& label, QWidget* control);
  QWidget* add_caption(QWidget* column, const QString& text);
  QWidget* field(std::size_t index, QWidget* parent);
  QWidget* pair(std::size_t first, bool unit, QWidget* parent);
  QWidget* with_unit(std::size_t index, QWidget* parent);
  QWidget* select(SelectKind kind, QWidget* parent);
  QWidget* toggle(std::size_t index, QWidget* parent);
  void refresh_summary(const Theme& theme, Language language);

  Viewer& viewer_;
  std::uint8_t form_;
  Theme theme_;
  QWidget* editable_ = nullptr;
  QWidget* legacy_ = nullptr;
  std::vector<std::pair<TextInput*, std::size_t>> inputs_;
  std::vector<std::pair<ToggleSwitch*, std::size_t>> switches_;
  std::vector<SelectTrigger*> triggers_;
  // Rows shown only in some states.
  std::vector<QWidget*> free_rows_;
  std::vector<QWidget*> aerocut_rows_;
  std::vector<QWidget*> short_edge_rows_;
  QWidget* summary_ = nullptr;
  std::optional<Setup> summary_for_;
  QLabel* legacy_job_ = nullptr;
  QLabel* legacy_size_ = nullptr;
  QLabel* legacy_margins_ = nullptr;
  QLabel* legacy_barcode_ = nullptr;
};

}  // namespace tunsel::app
