// The body of the sidebar's Imposition section: the preset picker and quick picks, the card of
// form 0, saving a preset, the captions, the sheet-preview switch and the export, cut guide
// and inspect buttons. Made once per language and appearance; each frame refreshes it.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class ImpositionCard;

class ImpositionSection final : public QScrollArea {
 public:
  ImpositionSection(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language);

 private:
  void build(const Theme& theme, Language language);
  void sync_quick_picks(const Theme& theme);

  Viewer& viewer_;
  std::optional<Language> built_language_;
  std::optional<Rgb> built_background_;
  QWidget* column_ = nullptr;
  StyledButton* picker_ = nullptr;
  QWidget* quick_picks_ = nullptr;
  std::vector<std::string> quick_ids_;
  std::vector<StyledButton*> quick_buttons_;
  ImpositionCard* card_ = nullptr;
  QLabel* library_caption_ = nullptr;
  QLabel* size_reference_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* status_ = nullptr;
  ToggleSwitch* preview_toggle_ = nullptr;
  StyledButton* export_ = nullptr;
  QLabel* guide_caption_ = nullptr;
  StyledButton* guide_ = nullptr;
  StyledButton* inspect_ = nullptr;
  QLabel* no_document_ = nullptr;
};

// What the sidebar shows as the body of section 0: a new section, to be synced every frame.
ImpositionSection* render_imposition_section(Viewer& viewer, QWidget* parent);

}  // namespace tunsel::app
