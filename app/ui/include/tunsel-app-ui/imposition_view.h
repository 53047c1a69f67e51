// The imposition view: the sheets strip in place of the pages strip, the imposition area (title,
// "Source PDF", the rendered sheet, its status box, warnings and the sheet page buttons) in
// place of the page canvas, and the footer in place of the status bar. Each plans the card's
// setup for the open document only when the setup or the document changed.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/imposition/imposition_view_text.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

class SheetPreview;

// The card's plan for the open document, made again only for a new setup or document.
class ImpositionPlanCache {
 public:
  const ImpositionPlan& plan(const Viewer& viewer);

 private:
  std::optional<std::array<std::uint64_t, 3>> key_;  // tab, setup revision, pages
  ImpositionPlan plan_ = std::unexpected(std::string());
};

// The sheet view's canvas: the stored sheet image placed by the sheet view's zoom and scroll,
// dimmed while it is stale. Presses of the left or middle button pan, the wheel scrolls or
// zooms; its laid-out bounds go back to the viewer.
class ImpositionViewport final : public QWidget {
 public:
  ImpositionViewport(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, bool stale, const std::optional<std::string>& status);
  std::function<void()> on_bounds_changed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void report_bounds();

  struct PaintKey {
    bool stale = true;
    const void* image = nullptr;
    Box placement;
    friend bool operator==(const PaintKey&, const PaintKey&) = default;
  };

  Viewer& viewer_;
  Theme theme_;
  bool stale_ = true;
  std::optional<PaintKey> painted_;
  QLabel* status_ = nullptr;
};

class ImpositionArea final : public QWidget {
 public:
  ImpositionArea(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language, const ImpositionViewTexts& texts);
  ImpositionViewport& viewport() { return *viewport_; }

 private:
  Viewer& viewer_;
  QLabel* title_ = nullptr;
  StyledButton* source_ = nullptr;
  ImpositionViewport* viewport_ = nullptr;
  QWidget* warnings_ = nullptr;
  std::vector<std::string> shown_warnings_;
  StyledButton* prev_ = nullptr;
  QLabel* sheet_page_ = nullptr;
  StyledButton* next_ = nullptr;
  std::uint64_t sheet_pages_ = 0;
  std::optional<Language> labelled_in_;
  std::optional<Rgb> styled_background_;
};

class ImpositionSheetsStrip final : public QScrollArea {
 public:
  ImpositionSheetsStrip(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language, const ImpositionViewTexts& texts);

 private:
  Viewer& viewer_;
  QWidget* column_ = nullptr;
  QLabel* heading_ = nullptr;
  std::vector<QWidget*> cards_;
  std::optional<std::uint64_t> built_revision_;
  std::uint64_t built_tab_ = 0;
  std::uint64_t built_count_ = 0;
  bool built_two_sided_ = false;
  std::optional<Language> built_language_;
  std::optional<Rgb> built_background_;
  std::uint64_t shown_selection_ = UINT64_MAX;
};

// The line that replaces the status bar: what is previewed, and that the source stays.
class ImpositionFooter final : public QLabel {
 public:
  explicit ImpositionFooter(QWidget* parent);
  void sync(const Theme& theme, const ImpositionViewTexts& texts);

 private:
  std::optional<Rgb> styled_background_;
};

}  // namespace tunsel::app
