/*
 * Shows the imposed result: a large sheet viewport with title, warnings and page buttons, a strip
 * of sheet cards, and a footer line. The state lives in the Viewer, and the texts arrive
 * ready-made in ImpositionViewTexts. Each part has a sync method that compares the new values with
 * those it last showed and touches only what differs. Input goes to the Viewer, and the next sync
 * shows its effect.
 */
#include "tunsel-app-ui/imposition_view.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "tunsel-app-ui/imposition_sheet_preview.h"
#include "tunsel-app-ui/imposition_widgets.h"
#include "tunsel-app-ui/page_canvas.h"
#include "tunsel-app-ui/qt_ui_image.h"

namespace tunsel::app {
namespace {

constexpr float kCardSheetWidth = 86;
constexpr float kCardSheetHeight = 118;
constexpr double kStaleOpacity = 0.35;
constexpr int kFooterHeight = 28;

// Plain text is set explicitly because a QLabel otherwise guesses the format and could render
// angle brackets in a text as markup.
QLabel* plain_text_label(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A sheet card of the strip: a click shows its sheet page.
class SheetCard final : public QWidget {
 public:
  SheetCard(Viewer& viewer, std::uint64_t index, QWidget* parent)
      : QWidget(parent), viewer_(viewer), index_(index) {
    setObjectName(QStringLiteral("impose-sheet-%1").arg(index));
    // A QWidget subclass paints the background and border of a style sheet only with this
    // attribute; the selection border of the strip depends on it.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release and only inside the card, so dragging off the card before letting go cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      viewer_.set_preview_sheet(index_);
  }

 private:
  Viewer& viewer_;
  std::uint64_t index_;
};

}  // namespace

// Returns the stored plan while tab, setup revision and page count are unchanged. With tab 2,
// revision 7 and 12 pages, a second call does no planning; revision 8 plans again. Anything else
// that comes to influence the plan must be added to the key. The reference points at the cache, so
// its contents change when a later call has another key.
const ImpositionPlan& ImpositionPlanCache::plan(const Viewer& viewer) {
  const std::array<std::uint64_t, 3> key{viewer.active_tab_id(), viewer.imposition.setup_revision,
                                         viewer.view().page_count};
  if (key_ != key) {
    key_ = key;
    plan_ = plan_open_document(viewer);
  }
  return plan_;
}

ImpositionViewport::ImpositionViewport(Viewer& viewer, QWidget* parent)
    : QWidget(parent), viewer_(viewer), theme_(light_theme()) {
  setObjectName(QStringLiteral("imposition-viewport"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(0, 0);
  status_ = plain_text_label(this);
  status_->setObjectName(QStringLiteral("imposition-status-box"));
  status_->setWordWrap(true);
  status_->move(16, 16);
  setMouseTracking(true);
}

// Updates the status box at each call, but asks for a repaint of the sheet only when the paint key
// differs.
void ImpositionViewport::sync(const Theme& theme, bool stale,
                              const std::optional<std::string>& status) {
  theme_ = theme;
  stale_ = stale;
  status_->setVisible(status.has_value());
  if (status) {
    set_text_if_changed(*status_, qt_text(*status));
    status_->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:8px;padding:10px;"
                                          "font-size:12px")
                               .arg(css_colour(theme.surface), css_colour(theme.text)));
    // Leaves 16 at each side, so a viewport 500 wide allows 468; the lower bound keeps a tiny
    // viewport from giving a negative width. The limit must be set before adjustSize, which wraps
    // the text to it.
    status_->setMaximumWidth(std::max(width() - 32, 0));
    status_->adjustSize();
  }
  setCursor(viewer_.panning() ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
  // Painted again only when the sheet moved, changed or went stale.
  PaintKey key{stale, nullptr, viewer_.sheet_placement().value_or(Box{})};
  if (const auto& preview = viewer_.imposition.imposition_preview)
    key.image = preview->sheet_image.get();
  if (painted_ == key) return;
  painted_ = key;
  update();
}

void ImpositionViewport::paintEvent(QPaintEvent*) {
  const auto placement = viewer_.sheet_placement();
  if (!placement) return;
  // A placement is taken to mean that a preview exists, so a change to sheet_placement must keep
  // that true.
  const QImage* image = qimage_of(viewer_.imposition.imposition_preview->sheet_image.get());
  if (image == nullptr || image->isNull()) return;
  QPainter p(this);
  // A stale sheet stays visible but faded until a newer image replaces it.
  if (stale_) p.setOpacity(kStaleOpacity);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(placement->x, placement->y, placement->width, placement->height), *image);
}

void ImpositionViewport::mousePressEvent(QMouseEvent* event) {
  // The left and the middle button both start a pan; other buttons do nothing here.
  if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) return;
  viewer_.begin_pan(
      pointer_event(*window(), event->globalPosition(), event->buttons(), event->modifiers()));
}

void ImpositionViewport::wheelEvent(QWheelEvent* event) {
  event->accept();
  viewer_.zoom_by_wheel(wheel_event(*window(), *event));
}

// Size and position both matter, since the reported box holds the viewport's place in the window
// as well as its size.
void ImpositionViewport::resizeEvent(QResizeEvent*) { report_bounds(); }

void ImpositionViewport::moveEvent(QMoveEvent*) { report_bounds(); }

void ImpositionViewport::report_bounds() {
  // The bounds are given in window coordinates, not in those of this widget.
  const QPoint at = mapTo(window(), QPoint(0, 0));
  viewer_.set_sheet_canvas_bounds(
      Box{double(at.x()), double(at.y()), double(width()), double(height())});
  // The callback is optional and runs after the Viewer has the new bounds, so it can already rely
  // on them.
  if (on_bounds_changed) on_bounds_changed();
}

ImpositionArea::ImpositionArea(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
  setObjectName(QStringLiteral("imposition-area"));
  setAttribute(Qt::WA_StyledBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(0, 0);
  // Serves only to create the buttons; sync restyles them with the real theme.
  const Theme t = light_theme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* title_row = new QHBoxLayout();
  title_row->setSpacing(8);
  title_ = plain_text_label(this);
  title_->setObjectName(QStringLiteral("imposition-title"));
  QFont medium = title_->font();
  medium.setWeight(QFont::Medium);
  title_->setFont(medium);
  source_ = small_button(QStringLiteral("impose-source"), QString(), Icon::File, t, this);
  title_row->addWidget(title_);
  title_row->addStretch(1);
  title_row->addWidget(source_);
  column->addLayout(title_row);
  viewport_ = new ImpositionViewport(viewer_, this);
  // The stretch of 1 gives spare height to the viewport, while the rows above and below keep their
  // natural height.
  column->addWidget(viewport_, 1);
  warnings_ = new QWidget(this);
  auto* warning_column = new QVBoxLayout(warnings_);
  warning_column->setContentsMargins(0, 0, 0, 0);
  warning_column->setSpacing(3);
  column->addWidget(warnings_);
  auto* nav = new QHBoxLayout();
  nav->setSpacing(8);
  nav->addStretch(1);
  prev_ = icon_button(QStringLiteral("impose-prev"), Icon::ChevronLeft, t, false, this);
  sheet_page_ = plain_text_label(this);
  sheet_page_->setObjectName(QStringLiteral("impose-sheet-page"));
  next_ = icon_button(QStringLiteral("impose-next"), Icon::ChevronRight, t, false, this);
  nav->addWidget(prev_);
  nav->addWidget(sheet_page_);
  nav->addWidget(next_);
  nav->addStretch(1);
  column->addLayout(nav);

  Viewer* v = &viewer_;
  connect(source_, &QPushButton::clicked, this, [v] { v->toggle_imposition_view(); });
  connect(prev_, &QPushButton::clicked, this, [v] {
    // Does nothing on the first sheet page, so the index cannot go below zero.
    if (v->imposition.preview_sheet > 0) v->set_preview_sheet(v->imposition.preview_sheet - 1);
  });
  // The count of the frame in which the button was last brought up to date.
  connect(next_, &QPushButton::clicked, this, [this, v] {
    // Indexes start at 0: with 6 sheet pages the last is 5, and 5 + 1 < 6 is false, so the button
    // stops there.
    if (v->imposition.preview_sheet + 1 < sheet_pages_)
      v->set_preview_sheet(v->imposition.preview_sheet + 1);
  });
}

void ImpositionArea::sync(const Theme& theme, Language language, const ImpositionViewTexts& texts) {
  // Setting a style sheet makes Qt style the whole subtree again, so it is done only when the
  // canvas colour changes. That colour stands for the theme here.
  if (styled_background_ != theme.canvas) {
    styled_background_ = theme.canvas;
    setStyleSheet(QStringLiteral("#imposition-area{background:%1}#impose-sheet-page{color:%2;"
                                 "font-size:12px}")
                      .arg(css_colour(theme.canvas), css_colour(theme.muted)));
  }
  if (labelled_in_ != language) {
    labelled_in_ = language;
    source_->setText(qt_text(lookup_translation_owned(language, "Source PDF")));
  }
  set_text_if_changed(*title_, qt_text(texts.title));
  set_text_if_changed(*sheet_page_, qt_text(texts.sheet_page));
  // Stored for the handler of the next button, which has no access to the texts.
  sheet_pages_ = texts.sheet_pages;
  source_->restyle(theme, false);
  prev_->restyle(theme, false);
  next_->restyle(theme, false);
  if (shown_warnings_ != texts.warnings) {
    shown_warnings_ = texts.warnings;
    // takeAt hands over the layout item but not the widget it wraps, so both are deleted. Taking
    // index 0 each time works because the remaining items move up.
    while (QLayoutItem* item = warnings_->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const std::string& warning : texts.warnings)
      warnings_->layout()->addWidget(panel_label(theme, qt_text(warning), false, warnings_));
  }
  warnings_->setVisible(!texts.warnings.empty());
  viewport_->sync(theme, texts.stale, texts.status_box);
}

ImpositionSheetsStrip::ImpositionSheetsStrip(Viewer& viewer, QWidget* parent)
    : QScrollArea(parent), viewer_(viewer) {
  setObjectName(QStringLiteral("imposition-sheets"));
  setFixedWidth(static_cast<int>(kPagesStripWidth));
  setMinimumHeight(0);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_ = new QWidget(this);
  column_->setObjectName(QStringLiteral("imposition-sheets-column"));
  auto* layout = new QVBoxLayout(column_);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  heading_ = plain_text_label(column_);
  QFont medium = heading_->font();
  medium.setWeight(QFont::Medium);
  heading_->setFont(medium);
  layout->addWidget(heading_);
  layout->addStretch(1);
  setWidget(column_);
}

// Works in two steps: the cards are built again when something they depend on changed, then the
// borders are updated when the selection moved. Paging through the sheets therefore costs no new
// drawings.
void ImpositionSheetsStrip::sync(const Theme& theme, Language language,
                                 const ImpositionViewTexts& texts) {
  const std::uint64_t revision = viewer_.imposition.setup_revision;
  // Without an open document the strip keeps its heading but has no cards.
  const std::uint64_t count = viewer_.current().document ? texts.sheet_pages : 0;
  // The setup itself is not compared: its revision stands for it, so each change to the setup must
  // raise setup_revision or the cards keep the old drawing.
  const bool rebuild = built_revision_ != revision || built_tab_ != viewer_.active_tab_id() ||
                       built_count_ != count || built_two_sided_ != texts.two_sided ||
                       built_language_ != language || built_background_ != theme.background;
  auto* layout = static_cast<QVBoxLayout*>(column_->layout());
  if (rebuild) {
    built_revision_ = revision;
    built_tab_ = viewer_.active_tab_id();
    built_count_ = count;
    built_two_sided_ = texts.two_sided;
    built_language_ = language;
    built_background_ = theme.background;
    // This value matches no sheet page, so the selection step below runs after a rebuild and gives
    // the new cards their borders.
    shown_selection_ = UINT64_MAX;
    setStyleSheet(QStringLiteral("#imposition-sheets,#imposition-sheets-column{background:%1}"
                                 "#imposition-sheets{border-left:1px solid %2}")
                      .arg(css_colour(theme.surface), css_colour(theme.border)));
    heading_->setText(qt_text(lookup_translation_owned(language, "Sheets")));
    // Deleting a widget also removes it from its layout, which leaves just the heading and the
    // final stretch.
    for (QWidget* card : cards_) delete card;
    cards_.clear();
    // Every card shows the same layout: one drawing per card, planned once here.
    const Setup& setup = viewer_.imposition.card().setup;
    for (std::uint64_t n = 0; n < count; ++n) {
      auto* card = new SheetCard(viewer_, n, column_);
      auto* card_column = new QVBoxLayout(card);
      card_column->setContentsMargins(5, 5, 5, 5);
      card_column->setSpacing(5);
      card_column->addWidget(
          paint_sheet_preview(setup, kCardSheetWidth, kCardSheetHeight, theme, card), 0,
          Qt::AlignHCenter);
      card_column->addWidget(
          panel_label(theme, qt_text(sheet_card_caption(n, texts.two_sided, language)), false,
                      card),
          0, Qt::AlignHCenter);
      // Inserts before the stretch, which must stay last to keep the cards at the top. With
      // heading and stretch present the first card goes to index 1, the next to index 2.
      layout->insertWidget(layout->count() - 1, card);
      cards_.push_back(card);
    }
  }
  const std::uint64_t selected = viewer_.imposition.preview_sheet;
  if (shown_selection_ != selected) {
    shown_selection_ = selected;
    // The rule names the card's object name, set in the SheetCard constructor, so the border
    // applies to the card and not to the labels inside it. All cards are styled because the
    // previously selected one has to lose its accent colour.
    for (std::uint64_t n = 0; n < cards_.size(); ++n)
      cards_[n]->setStyleSheet(QStringLiteral("#impose-sheet-%1{border:1px solid %2;"
                                              "border-radius:8px}")
                                   .arg(n)
                                   .arg(css_colour(n == selected ? theme.accent : theme.border)));
  }
}

ImpositionFooter::ImpositionFooter(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("imposition-footer"));
  setTextFormat(Qt::PlainText);
  setFixedHeight(kFooterHeight);
  setContentsMargins(12, 0, 12, 0);
  setAttribute(Qt::WA_StyledBackground);
}

void ImpositionFooter::sync(const Theme& theme, const ImpositionViewTexts& texts) {
  // The surface colour stands for the theme: border and text colour are renewed only together with
  // it, while the text below is compared at each sync.
  if (styled_background_ != theme.surface) {
    styled_background_ = theme.surface;
    setStyleSheet(
        QStringLiteral("#imposition-footer{background:%1;border-top:1px solid %2;"
                       "color:%3;font-size:12px}")
            .arg(css_colour(theme.surface), css_colour(theme.border), css_colour(theme.muted)));
  }
  set_text_if_changed(*this, qt_text(texts.footer));
}

}  // namespace tunsel::app
