/*
 * Small helpers that widgets share: text conversion and translation, label updates, an inert look
 * for buttons, a surface fill and a card that stops mouse presses.
 */
#include "tunsel-app-ui/imposition_widgets.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

namespace tunsel::app {
namespace {

constexpr double kInertOpacity = 0.4;

}  // namespace

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

QString tr_owned(Language language, std::string_view english) {
  return qt_text(lookup_translation_owned(language, english));
}

void set_text_if_changed(QLabel& label, const QString& text) {
  if (label.text() != text) label.setText(text);
}

void set_inert(QPushButton& button, bool inert) {
  button.setEnabled(!inert);
  button.setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // The cast is unchecked, so the button must carry no other kind of graphics effect. The first
  // call makes the effect, which the button then owns.
  auto* effect = static_cast<QGraphicsOpacityEffect*>(button.graphicsEffect());
  if (effect == nullptr) {
    effect = new QGraphicsOpacityEffect(&button);
    button.setGraphicsEffect(effect);
  }
  effect->setOpacity(inert ? kInertOpacity : 1.0);
}

void fill_with_surface(QWidget& widget, const Theme& theme) {
  QPalette surface = widget.palette();
  surface.setColor(QPalette::Window, QColor::fromRgb(theme.surface));
  widget.setPalette(surface);
  widget.setAutoFillBackground(true);
}

// An ignored press would travel on to the parent widget.
void ModalCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace tunsel::app
