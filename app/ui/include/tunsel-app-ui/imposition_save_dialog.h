// The save-preset dialog above everything but the choice list: a name, "Save new", "Update
// preset" for a custom selection, and "Cancel"; the backdrop behind it cancels too.
#pragma once

#include <QWidget>
#include <optional>

#include "tunsel-app-ui/text_input.h"
#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class PresetSaveDialog final : public QWidget {
 public:
  PresetSaveDialog(Viewer& viewer, QWidget* window);
  void sync(const Theme& theme, Language language);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void build(const Theme& theme, Language language);

  Viewer& viewer_;
  QWidget* card_ = nullptr;
  TextInput* name_ = nullptr;
  StyledButton* update_ = nullptr;
  std::optional<Language> built_language_;
  std::optional<Rgb> built_background_;
  bool was_open_ = false;
};

}  // namespace tunsel::app
