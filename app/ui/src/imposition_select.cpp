/*
 * Draws the closed box of a dropdown and forwards its mouse and keyboard input. Which list is
 * open, and which option is highlighted, is kept in the Viewer, so this widget only caches the
 * text, open state and theme it last painted. A click or key action calls the Viewer, and sync
 * then picks up the result.
 */
#include "tunsel-app-ui/imposition_select.h"

#include <QMouseEvent>
#include <QPainter>

#include "tunsel-app-ui/assets.h"

namespace tunsel::app {

SelectTrigger::SelectTrigger(Viewer& viewer, std::uint8_t form, SelectKind kind, QWidget* parent)
    : QWidget(parent), viewer_(viewer), form_(form), kind_(kind), theme_(light_theme()) {
  setObjectName(QStringLiteral("impose-select-%1-%2").arg(form).arg(static_cast<int>(kind)));
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(30);
  setMinimumWidth(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setProperty("keyContext", QStringLiteral("TunselSelect"));
}

// The Viewer holds a single open list, identified by form and kind together, so opening another
// one closes this one without a call to this widget.
bool SelectTrigger::open() const {
  return viewer_.imposition.select.open == OpenSelect{form_, kind_};
}

void SelectTrigger::sync(const Theme& theme, Language language) {
  const QString text = QString::fromStdString(
      select_trigger_text(viewer_.imposition.forms.at(form_).setup, kind_, language));
  const bool is_open = open();
  // Most syncs end here. The background colour stands for the whole theme in this comparison.
  if (text == text_ && is_open == painted_open_ && theme.background == theme_.background) return;
  text_ = text;
  painted_open_ = is_open;
  theme_ = theme;
  // The menu's key (escape) acts only while this list is open.
  setProperty("keyContext", is_open ? QStringLiteral("TunselSelect TunselSelectMenu")
                                    : QStringLiteral("TunselSelect"));
  update();
}

void SelectTrigger::run_action(Action action) {
  switch (action) {
    case Action::SelectUp: return viewer_.move_select_highlight(form_, kind_, -1);
    case Action::SelectDown: return viewer_.move_select_highlight(form_, kind_, +1);
    case Action::SelectFirst: return viewer_.select_edge_option(form_, kind_, false);
    case Action::SelectLast: return viewer_.select_edge_option(form_, kind_, true);
    case Action::SelectConfirm: return viewer_.select_confirm(form_, kind_);
    case Action::SelectClose: return viewer_.close_select_menu();
    default: break;
  }
}

void SelectTrigger::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving the box in by half a pixel centres the one-pixel border on whole pixels, which keeps it
  // sharp.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor::fromRgb(painted_open_ ? theme_.accent : theme_.border), 1));
  p.setBrush(QColor::fromRgb(theme_.surface));
  p.drawRoundedRect(box, 7, 7);
  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  p.setPen(QColor::fromRgb(theme_.text));
  // The right side reserves 8 for the gap, 12 for the chevron and 8 for the margin. At a width of
  // 200 the text gets 164, from 8 to 172, and the chevron starts at 180.
  const QRect text_box = rect().adjusted(8, 0, -8 - 12 - 8, 0);
  p.drawText(text_box, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(text_, Qt::ElideRight, text_box.width()));
  const QPixmap chevron = icon_pixmap(Icon::ChevronDown, 12, theme_.muted, devicePixelRatioF());
  p.drawPixmap(width() - 8 - 12, (height() - 12) / 2, chevron);
}

void SelectTrigger::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  // Takes the focus so that the key actions reach this trigger while its list is open.
  setFocus(Qt::MouseFocusReason);
  viewer_.toggle_select_menu(form_, kind_);
}

}  // namespace tunsel::app
