/*
 * Keeps the full text apart from the label's own text and shows as much of it as the contents
 * width holds, with an ellipsis at the cut. A new text, a resize and a font or style change all
 * recompute the cut from the full text, so a wider label gets its words back.
 */
#include "tunsel-app-ui/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace tunsel::app {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
  setTextFormat(Qt::PlainText);
  setMinimumWidth(0);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  refresh();
}

void ElidedLabel::set_full_text(const QString& text) {
  full_ = text;
  refresh();
}

QString ElidedLabel::shown_text() const {
  return fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width());
}

// QLabel would ask for the width of its text here; zero lets a layout squeeze the label.
QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refresh();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh();
}

void ElidedLabel::refresh() {
  // QLabel::setText would ask for a new layout on every resize; only a changed text does.
  const QString shown = shown_text();
  if (text() != shown) QLabel::setText(shown);
}

}  // namespace tunsel::app
