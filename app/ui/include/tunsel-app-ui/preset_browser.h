// The preset browser: a modal card over a backdrop with the category tabs (or chips in a
// narrow window), the search field, the filtered list with thumbnails, the editor of the draft
// form and the footer's actions. Rows and editor texts are made again only when what they show
// changed; the draft card keeps its widgets.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-app-ui/text_input.h"
#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class ImpositionCard;
class SheetPreview;

class PresetBrowser final : public QWidget {
 public:
  PresetBrowser(Viewer& viewer, QWidget* window);
  void sync(const Theme& theme, Language language);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void build(const Theme& theme, Language language);
  void sync_list(const Theme& theme, Language language);
  void highlight_selected_row(const Theme& theme);
  void sync_editor(const Theme& theme, Language language, bool preview_column);
  void open_import_dialog();

  Viewer& viewer_;
  std::optional<Language> built_language_;
  std::optional<Rgb> built_background_;
  QWidget* card_ = nullptr;
  TextInput* search_ = nullptr;
  QWidget* chips_ = nullptr;
  QWidget* categories_ = nullptr;
  std::vector<StyledButton*> tabs_;
  QScrollArea* list_ = nullptr;
  std::string list_key_;
  std::vector<std::pair<std::string, QWidget*>> rows_;
  std::optional<std::string> shown_selection_;
  QLabel* title_ = nullptr;
  QLabel* origin_ = nullptr;
  QLabel* note_ = nullptr;
  StyledButton* source_link_ = nullptr;
  std::string source_address_;
  ImpositionCard* draft_ = nullptr;
  QWidget* preview_column_ = nullptr;
  SheetPreview* preview_ = nullptr;
  QLabel* positions_ = nullptr;
  std::optional<Setup> positions_for_;
  QLabel* error_ = nullptr;
  StyledButton* delete_ = nullptr;
  QLabel* status_ = nullptr;
  StyledButton* use_ = nullptr;
};

}  // namespace tunsel::app
