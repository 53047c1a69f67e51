// The pages strip: a header and a list of uniform 196-pixel page items (thumbnail, number,
// size), of which only the rows in view are painted; those rows are the viewer's visible
// pages, whose thumbnails it asks for.
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QWidget>
#include <utility>
#include <vector>

#include "tunsel-app-ui/sidebar_sections.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class PagesModel final : public QAbstractListModel {
 public:
  void set_count(int count);
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  void repaint_all();

 private:
  int count_ = 0;
};

class PagesStrip final : public QWidget {
 public:
  PagesStrip(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language);
  // Tells the viewer which pages are in view and asks for their thumbnails.
  void report_visible_pages();
  // The cards that show as "page-{index}", clipped to the list, with their page number.
  std::vector<ShownControl> shown_controls() const;
  QListView* list() const { return list_; }

 private:
  Viewer& viewer_;
  Theme theme_;
  PagesModel model_;
  QListView* list_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* header_icon_ = nullptr;
  std::optional<Rgb> styled_background_;
  std::uint64_t shown_page_ = UINT64_MAX;
};

}  // namespace tunsel::app
