// The sidebar's four sections (Imposition, Inks, Output Preview, Preflight): a 40-pixel header
// that opens and closes the section, and the section's body below it while it is open. The
// widgets are made once; every sync updates their texts, looks and visibility in place, and
// rows come from pools that only grow.
#pragma once

#include <QLabel>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tunsel-app-ui/elided_label.h"
#include "tunsel-app-ui/widgets.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

// The interface text of an English source text.
QString ui_text(Language language, std::string_view english);
QString ui_text(const std::string& text);

// Sets the style sheet only when it changes: parsing one is slow, and syncs are many.
void set_css(QWidget* widget, const QString& css);

// The marks of the controls that the window's test report lists by element id.
void mark_reported_control(QWidget* control);
struct ShownControl {
  QString id;
  QRect rect;    // screen pixels, clipped to the scroll areas that hold the control
  QString text;  // a button's label, or the shown labels inside, joined by " | "
};

// The part of `control` on screen, in screen pixels: clipped to every scroll area between it
// and `root`; empty when it is scrolled out of sight.
QRect shown_rect(const QWidget& control, const QWidget& root);
// Each visible marked control under `root` of which some part shows.
std::vector<ShownControl> reported_controls(const QWidget& root);

// A row that answers a left click and fills while the pointer is over it or it is selected.
class ClickRow : public QWidget {
 public:
  explicit ClickRow(const QString& id, QWidget* parent);
  void set_look(const Theme& theme, bool selected, bool clickable = true);
  std::function<void()> on_click;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<std::pair<Rgb, bool>> styled_;
  bool clickable_ = true;
};

// A status line (icon and text) that is built again only when what it shows changes.
class StatusLine final : public QWidget {
 public:
  explicit StatusLine(QWidget* parent);
  void show_state(const Theme& theme, Icon icon, Rgb colour, const QString& text);

 private:
  QWidget* line_ = nullptr;
  std::optional<std::tuple<Rgb, Icon, Rgb, QString>> shown_;
};

// What a section body shows depends on; a body whose key did not change since its last sync
// is left as it is, so a frame that only pans the page costs the sidebar nothing.
using SyncKey = std::vector<std::uint64_t>;

class SectionBody : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void sync(const Theme& theme, Language language) = 0;

 protected:
  // True when `key` differs from the last one (which it then replaces).
  bool changed(SyncKey key);

 private:
  SyncKey synced_;
};

// What the Inks, Output Preview and Preflight sections show while the imposition view is on:
// the sheet has no inks of its own to list, so they point to the imposed PDF in a tab.
class SheetPreviewNotice final : public SectionBody {
 public:
  SheetPreviewNotice(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language) override;

 private:
  QLabel* text_;
  StyledButton* inspect_;
};

class SidebarSection final : public QWidget {
 public:
  SidebarSection(Viewer& viewer, std::uint8_t id, SectionBody* body, QWidget* parent);
  void sync(const Theme& theme, Language language);

 private:
  Viewer& viewer_;
  std::uint8_t id_;
  ClickRow* header_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* chevron_;
  SectionBody* body_;
  SheetPreviewNotice* notice_ = nullptr;  // none for the Imposition section
  std::optional<std::pair<Rgb, bool>> styled_;
};

class InksSection final : public SectionBody {
 public:
  InksSection(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language) override;

 private:
  struct Row {
    ClickRow* row;
    QWidget* swatch;
    ElidedLabel* name;
    QLabel* badge;
    QLabel* figure;
    StyledButton* eye;
    StyledButton* eye_off;
    std::optional<Rgb> styled;
  };
  Row& row(std::size_t i);

  Viewer& viewer_;
  QLabel* empty_;
  ClickRow* all_;
  QLabel* all_icon_;
  QLabel* all_label_;
  QWidget* rows_host_;
  std::vector<Row> rows_;
  QLabel* hint_;
  std::optional<Rgb> styled_;
};

class OutputPreviewSection final : public SectionBody {
 public:
  OutputPreviewSection(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language) override;

 private:
  Viewer& viewer_;
  QScrollArea* scroll_;
  QWidget* content_;
  std::array<QLabel*, 6> switch_labels_{};
  std::array<ToggleSwitch*, 6> switches_{};
  QLabel* limit_text_;
  QLabel* rich_text_;
  std::array<StyledButton*, 4> steps_{};
  QLabel* caption_;
  QLabel* inspect_hint_;
  QLabel* heading_;
  QWidget* objects_host_;
  std::vector<StyledButton*> objects_;
  QWidget* details_host_;
  std::vector<QLabel*> details_;
  std::optional<Rgb> styled_;
};

class PreflightSection final : public SectionBody {
 public:
  PreflightSection(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language) override;

 private:
  struct FindingRow {
    ClickRow* row;
    QWidget* dot;
    QLabel* page;
    QLabel* sentence;
  };
  FindingRow& finding_row(std::size_t i);
  QLabel*& note_row(std::size_t i);
  void fill_findings(const Theme& theme, Language language, const preflight_state::Done& done);
  void fill_more_findings();

  Viewer& viewer_;
  QScrollArea* scroll_;
  QWidget* content_;
  QLabel* no_file_;
  StatusLine* state_;
  QWidget* profiles_;
  std::array<StyledButton*, 3> profile_buttons_{};
  QLabel* profile_;
  StatusLine* verdict_;
  QWidget* fix_row_;
  StyledButton* fix_;
  QWidget* findings_host_;
  std::vector<FindingRow> findings_;
  // Rows are filled a slice per turn of the event loop: a few hundred at once hold the window.
  std::vector<QWidget*> findings_slices_;
  std::size_t findings_filled_ = 0;
  const void* filling_ = nullptr;
  std::size_t filling_count_ = 0;
  bool fill_queued_ = false;
  std::optional<Theme> fill_theme_;
  Language fill_language_{};
  StatusLine* fix_state_;
  StyledButton* open_fixed_;
  QLabel* notes_heading_;
  QWidget* notes_host_;
  std::vector<QLabel*> notes_;
  std::optional<Rgb> styled_;
};

class ImpositionSection;

// The Imposition section's body: the imposition panel of the card (form 0).
class ImpositionSectionBody final : public SectionBody {
 public:
  ImpositionSectionBody(Viewer& viewer, QWidget* parent);
  void sync(const Theme& theme, Language language) override;

 private:
  ImpositionSection* panel_;
};

// A column without margins, for rows added later.
QWidget* bare_column(QWidget* parent, int spacing);
// The scrolling body of a section, filling `body`: its content column (returned in `column`)
// keeps 14 pixels at the sides and 12 below.
QScrollArea* scrolling_body(QWidget* body, const QString& id, int spacing, QVBoxLayout** column);

// Gives a scroll area the height of its content, at most `max_height`.
void fit_scroll_height(QScrollArea& scroll, int max_height);

}  // namespace tunsel::app
