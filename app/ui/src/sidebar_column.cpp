/*
 * Lays out the sidebar, a scrolling column of four sections with a draggable edge, and the rail, a
 * narrow strip of icon buttons that open sections by the same ids. Both read the viewer and are
 * refreshed through sync(), which applies theme changes; the column also takes its width and
 * passes the language to its sections. Scrolling, and moves or resizes of the sections, are
 * reported through on_scrolled, so that whoever set it can follow where the controls now are.
 */
#include "tunsel-app-ui/sidebar_column.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "tunsel-app-ui/page_canvas.h"
#include "tunsel-app-ui/sidebar_sections.h"

namespace tunsel::app {
namespace {

// The 5-pixel edge that resizes the sidebar: a left press starts the drag, which the window
// follows wherever the pointer goes.
class ResizeHandle final : public QWidget {
 public:
  ResizeHandle(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
    setObjectName(QStringLiteral("sidebar-edge"));
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    viewer_.begin_sidebar_resize(
        pointer_event(*window(), event->globalPosition(), event->buttons(), event->modifiers()));
  }

 private:
  Viewer& viewer_;
};

}  // namespace

SidebarColumn::SidebarColumn(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
  setObjectName(QStringLiteral("sidebar"));
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  // The free pixel on the right keeps the scroll area off the border line that the style sheet
  // draws there.
  outer->setContentsMargins(0, 0, 1, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("sidebar-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* column = new QWidget(scroll_);
  column->setObjectName(QStringLiteral("sidebar-sections"));
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // Always in this order, whatever order the sections were opened in.
  SectionBody* bodies[] = {
      new ImpositionSectionBody(viewer_, column), new InksSection(viewer_, column),
      new OutputPreviewSection(viewer_, column), new PreflightSection(viewer_, column)};
  for (std::uint8_t id = 0; id < 4; ++id) {
    // The position in bodies is the section id that the viewer and the rail use, so the arrays
    // must keep the same order.
    sections_[id] = new SidebarSection(viewer_, id, bodies[id], column);
    // The open Imposition section takes the height the others leave; its body scrolls.
    stack->addWidget(sections_[id], id == 0 ? 1 : 0);
  }
  stack->addStretch();
  column->installEventFilter(this);
  for (SidebarSection* section : sections_) section->installEventFilter(this);
  scroll_->setWidget(column);
  outer->addWidget(scroll_);
  // Also finds the scroll areas that the bodies created in their constructors. The search runs
  // once, so an area added later would not report its scrolling.
  for (QScrollArea* area : findChildren<QScrollArea*>()) {
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
      if (on_scrolled) on_scrolled();
    });
  }
  // Sits outside the layout; resizeEvent() places it.
  handle_ = new ResizeHandle(viewer_, this);
}

std::vector<ShownControl> SidebarColumn::shown_controls() const { return reported_controls(*this); }

void SidebarColumn::sync(const Theme& theme, Language language) {
  setFixedWidth(static_cast<int>(viewer_.sidebar_width));
  // A hidden sidebar takes its width and colours but skips its sections, so it needs another
  // sync() once it is shown.
  if (!isHidden()) {
    for (SidebarSection* section : sections_) section->sync(theme, language);
  }
  // The background colour stands for the whole theme, which avoids setting the same style sheet on
  // each sync.
  if (styled_background_ == theme.background) return;
  styled_background_ = theme.background;
  setStyleSheet(QStringLiteral("#sidebar{background:%1;border-right:1px solid %2}"
                               "#sidebar-edge:hover{background:%2}"
                               "#sidebar-scroll,#sidebar-sections{background:transparent}")
                    .arg(css_colour(theme.surface), css_colour(theme.border)));
}

bool SidebarColumn::eventFilter(QObject*, QEvent* event) {
  const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
  if (moved && on_scrolled && !moved_queued_) {
    // Many widgets move in one layout pass: one call once it is done.
    moved_queued_ = true;
    // The flag is cleared before the call, so that moves caused by the callback can queue another
    // one. The callback is tested again because it may have been removed in the meantime.
    QTimer::singleShot(0, this, [this] {
      moved_queued_ = false;
      if (on_scrolled) on_scrolled();
    });
  }
  // The filter only watches; the event still reaches its widget.
  return false;
}

void SidebarColumn::resizeEvent(QResizeEvent*) {
  // Covers the last 5 pixels, 295 to 299 in a sidebar 300 wide, and is raised so that the scroll
  // area does not take the presses.
  handle_->setGeometry(width() - 5, 0, 5, height());
  handle_->raise();
}

Rail::Rail(Viewer& viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
  setObjectName(QStringLiteral("rail"));
  setFixedWidth(static_cast<int>(kRailWidth));
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 0);
  column->setSpacing(4);
  // In the order of the section ids, as a button's index is passed to open_section().
  const Icon icons[] = {Icon::Files, Icon::Layers, Icon::Eye, Icon::ShieldCheck};
  for (std::uint8_t s = 0; s < 4; ++s) {
    // The light theme is only a starting value; sync() restyles the buttons with the current one.
    buttons_[s] =
        icon_button(QStringLiteral("rail%1").arg(s), icons[s], light_theme(), false, this);
    column->addWidget(buttons_[s], 0, Qt::AlignHCenter);
    connect(buttons_[s], &QPushButton::clicked, this, [this, s] { viewer_.open_section(s); });
  }
  column->addStretch();
}

void Rail::sync(const Theme& theme) {
  for (auto* b : buttons_) b->restyle(theme, false);
  if (styled_background_ == theme.background) return;
  styled_background_ = theme.background;
  setStyleSheet(QStringLiteral("#rail{background:%1;border-right:1px solid %2}")
                    .arg(css_colour(theme.surface), css_colour(theme.border)));
}

}  // namespace tunsel::app
