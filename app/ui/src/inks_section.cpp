/*
 * Lists the inks of the current tab: a row for the composite, then one row per ink with its
 * swatch, name, spot badge, coverage figure and eye. Rows are built when first needed and then
 * reused, so a row stands for a place in the list and not for a certain ink. Clicks go to the
 * viewer and touch no widget here; sync() later reads the viewer's state back into the rows, and
 * leaves early when none of its inputs has changed.
 */
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "tunsel-app-ui/assets.h"
#include "tunsel-app-ui/sidebar_sections.h"
#include "tunsel-app/sidebar_rows.h"

namespace tunsel::app {
namespace {

// The 14-pixel round swatch of an ink; a hidden ink's is faint.
class Swatch final : public QWidget {
 public:
  explicit Swatch(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }
  void set(Rgb fill, Rgb border, bool hidden) {
    if (fill == fill_ && border == border_ && hidden == hidden_) return;
    fill_ = fill;
    border_ = border;
    hidden_ = hidden;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(hidden_ ? 0.3 : 1.0);
    p.setPen(QPen(QColor::fromRgb(border_), 1));
    p.setBrush(QColor::fromRgb(fill_));
    // A 1-pixel pen is centred on the outline, so half of it falls outside. The inset makes the
    // ellipse run from 0.5 to 13.5, and the stroke then fills 0 to 14 without being cut off at the
    // edge.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  Rgb fill_ = 0xFFFFFF;
  Rgb border_ = 0;
  bool hidden_ = false;
};

QHBoxLayout* ink_row_layout(QWidget* row, int right_padding) {
  row->setFixedHeight(32);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, right_padding, 0);
  layout->setSpacing(10);
  return layout;
}

}  // namespace

InksSection::InksSection(Viewer& viewer, QWidget* parent) : SectionBody(parent), viewer_(viewer) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 0, 8, 8);
  column->setSpacing(2);
  // Made without text and in the light theme; sync() sets the real text and colours.
  empty_ = panel_label(light_theme(), QString(), true, this);
  column->addWidget(empty_);
  all_ = new ClickRow(QStringLiteral("ink-all"), this);
  auto* all_row = ink_row_layout(all_, 8);
  all_icon_ = new QLabel(all_);
  all_icon_->setFixedSize(14, 14);
  all_icon_->setTextFormat(Qt::PlainText);
  all_label_ = new QLabel(all_);
  all_label_->setTextFormat(Qt::PlainText);
  all_row->addWidget(all_icon_);
  all_row->addWidget(all_label_, 1);
  all_->on_click = [this] { viewer_.show_composite(); };
  column->addWidget(all_);
  rows_host_ = new QWidget(this);
  auto* rows = new QVBoxLayout(rows_host_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  column->addWidget(rows_host_);
  // The hint keeps the margins of a padded label, outside the rows' side margins.
  hint_ = panel_label(light_theme(), QString(), true, this);
  column->addWidget(hint_);
}

// Builds the rows up to and including i, so i may lie past the end. Use the reference before the
// next call, which may append to rows_.
InksSection::Row& InksSection::row(std::size_t i) {
  while (rows_.size() <= i) {
    // The click handlers below keep this number by value. A reused row therefore acts on whichever
    // ink now has that place.
    const std::size_t index = rows_.size();
    Row r{};
    r.row = new ClickRow(QStringLiteral("ink-%1").arg(index), rows_host_);
    auto* layout = ink_row_layout(r.row, 2);
    r.swatch = new Swatch(r.row);
    r.name = new ElidedLabel(QString(), r.row);
    r.badge = new QLabel(r.row);
    r.badge->setTextFormat(Qt::PlainText);
    // A fixed height keeps the badge's border close around its text; a label free to grow would
    // fill the 32-pixel row.
    r.badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    r.figure = new QLabel(r.row);
    r.figure->setTextFormat(Qt::PlainText);
    r.figure->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    const QString eye_id = QStringLiteral("ink-eye-%1").arg(index);
    // Both eyes carry the same id, and sync() shows exactly one of them for each ink.
    r.eye = icon_button(eye_id, Icon::Eye, light_theme(), false, r.row);
    r.eye_off = icon_button(eye_id, Icon::EyeOff, light_theme(), false, r.row);
    mark_reported_control(r.eye);
    mark_reported_control(r.eye_off);
    layout->addWidget(r.swatch);
    layout->addWidget(r.name, 1);
    layout->addWidget(r.badge);
    layout->addWidget(r.figure);
    layout->addWidget(r.eye);
    layout->addWidget(r.eye_off);
    // The eye takes its click: the row under it does not change the plane.
    for (StyledButton* eye : {r.eye, r.eye_off}) {
      QObject::connect(eye, &QPushButton::clicked, this,
                       [this, index] { viewer_.toggle_ink_hidden(index); });
    }
    r.row->on_click = [this, index] { viewer_.select_ink_plane(index); };
    rows_host_->layout()->addWidget(r.row);
    rows_.push_back(r);
  }
  return rows_[i];
}

void InksSection::sync(const Theme& theme, Language language) {
  const TabState& tab = viewer_.current();
  const DocumentView& v = viewer_.view();
  const auto& c = tab.coverage;
  // Each value that the code below reads must be in this list, or a change to it alone would leave
  // the rows stale. The ink lists go in by address, not by content. Optional values are shifted by
  // one so that 0 means absent: no plane gives 0, plane 0 gives 1; no coverage gives 0, coverage
  // without overprint 1, with overprint 2.
  if (!changed({theme.background, static_cast<std::uint64_t>(language), viewer_.active_tab_id(),
                reinterpret_cast<std::uintptr_t>(tab.inks.data()), tab.inks.size(),
                v.plane ? *v.plane + 1ULL : 0ULL, v.hidden_inks, v.page_index,
                v.preview.simulate_overprint,
                c ? reinterpret_cast<std::uintptr_t>(c->inks.data()) : 0, c ? c->page : 0,
                c ? c->simulate_overprint + 1ULL : 0ULL})) {
    return;
  }
  // The background colour stands for the whole theme in this test.
  const bool restyle = styled_ != theme.background;
  styled_ = theme.background;
  const QString muted = css_colour(theme.muted_foreground());
  if (restyle) {
    const QString label_css =
        QStringLiteral("font-size:12px;color:%1;padding:2px 16px 10px 16px").arg(muted);
    empty_->setStyleSheet(label_css);
    hint_->setStyleSheet(label_css);
    all_icon_->setPixmap(
        icon_pixmap(Icon::Layers, 14, theme.muted_foreground(), devicePixelRatioF()));
  }
  const bool none = tab.inks.empty();
  empty_->setVisible(none);
  all_->setVisible(!none);
  // Hiding the host hides the rows in it, so with no inks they can stay as they are.
  rows_host_->setVisible(!none);
  hint_->setVisible(!none);
  if (none) {
    empty_->setText(ui_text(language, "The inks show after the page renders."));
    return;
  }
  all_label_->setText(ui_text(language, "All inks (composite)"));
  all_->set_look(theme, !v.plane);
  for (std::size_t i = 0; i < tab.inks.size(); ++i) {
    Row& r = row(i);
    const ViewInk& ink = tab.inks[i];
    // Bit i of the mask hides ink i: the value 5 hides inks 0 and 2. The bound comes first because
    // shifting a 64-bit value by 64 or more is undefined; inks from 64 on count as shown.
    const bool hidden = i < 64 && ((v.hidden_inks >> i) & 1) != 0;
    r.row->setVisible(true);
    r.row->set_look(theme, v.plane && *v.plane == i);
    // The cast holds because row() puts nothing but a Swatch in this field.
    static_cast<Swatch*>(r.swatch)->set(ink_swatch_rgb(ink), theme.border, hidden);
    const QString name = ui_text(ink_display_name(ink, language));
    r.name->set_full_text(name);
    // A name from the file is shown as plain text; the tooltip is rich text, so escape it.
    r.name->setToolTip(name.toHtmlEscaped());
    set_css(r.name, hidden ? QStringLiteral("color:%1").arg(muted) : QString());
    // Each row remembers its own styling. A row built while the theme stays the same still needs
    // its first style, which the section-wide restyle flag would miss.
    if (r.styled != theme.background) {
      r.styled = theme.background;
      r.badge->setStyleSheet(
          QStringLiteral("font-size:11px;color:%1;padding:0 6px;border:1px solid %2;"
                         "border-radius:8px")
              .arg(muted, css_colour(theme.border)));
      r.figure->setStyleSheet(
          QStringLiteral("font-family:'Geist Mono';font-size:12px;color:%1").arg(muted));
    }
    r.badge->setVisible(ink.spot);
    if (ink.spot) r.badge->setText(ui_text(language, "spot"));
    r.figure->setText(
        ui_text(ink_coverage_figure(tab.coverage, v.page_index, v.preview.simulate_overprint, i)));
    r.eye->setVisible(!hidden);
    r.eye_off->setVisible(hidden);
    r.eye->restyle(theme, false);
    r.eye_off->restyle(theme, false);
  }
  // Rows left over from a longer list are hidden and kept for reuse: with 6 rows built and 4 inks,
  // rows 4 and 5 go.
  for (std::size_t i = tab.inks.size(); i < rows_.size(); ++i) rows_[i].row->setVisible(false);
  hint_->setText(ui_text(language,
                         "Click an ink to see it alone. The eye hides it in the composite. "
                         "Coverage is the mean ink of the page."));
}

}  // namespace tunsel::app
