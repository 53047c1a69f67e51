// The toolbar's nineteen children: open and export, the imposition and sidebar switches, the
// brand, the page controls, the zoom controls, the fit buttons, and the pages and settings
// switches. Each button runs the same viewer operation as its action.
#pragma once

#include <QLabel>
#include <QWidget>

#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class Toolbar final : public QWidget {
 public:
  Toolbar(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language);

 private:
  Viewer& viewer_;
  StyledButton* open_;
  StyledButton* export_;
  StyledButton* impose_;
  StyledButton* sidebar_;
  QWidget* brand_;
  bool brand_dark_ = false;
  StyledButton* prev_;
  QLabel* page_;
  StyledButton* next_;
  StyledButton* zoom_out_;
  QLabel* zoom_value_;
  StyledButton* zoom_in_;
  StyledButton* fit_page_;
  StyledButton* fit_width_;
  StyledButton* pages_;
  StyledButton* settings_;
  std::optional<Rgb> styled_background_;
  std::optional<Language> labelled_in_;
};

}  // namespace tunsel::app
