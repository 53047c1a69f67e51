#include "tunsel-app-ui/sidebar_column.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "tunsel-app-ui/page_canvas.h"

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
  // The sections (imposition, inks, output preview, preflight) come with their panels.
  handle_ = new ResizeHandle(viewer_, this);
}

void SidebarColumn::sync(const Theme& theme) {
  setFixedWidth(static_cast<int>(viewer_.sidebar_width));
  if (styled_background_ == theme.background) return;
  styled_background_ = theme.background;
  setStyleSheet(QStringLiteral("#sidebar{background:%1;border-right:1px solid %2}"
                               "#sidebar-edge:hover{background:%2}")
                    .arg(css_colour(theme.surface), css_colour(theme.border)));
}

void SidebarColumn::resizeEvent(QResizeEvent*) {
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
  const Icon icons[] = {Icon::Files, Icon::Layers, Icon::Eye, Icon::ShieldCheck};
  for (std::uint8_t s = 0; s < 4; ++s) {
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
