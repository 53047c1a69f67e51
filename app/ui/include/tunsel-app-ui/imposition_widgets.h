// Small pieces the imposition panel's widgets share: texts into Qt, labels changed only when
// their text does, buttons shown inert, and the card of a modal dialog.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"

namespace tunsel::app {

QString qt_text(const std::string& text);
// The English source text in the interface language.
QString tr_owned(Language language, std::string_view english);
void set_text_if_changed(QLabel& label, const QString& text);
// Drawn at 40 % with the default cursor, and does nothing, while `inert`.
void set_inert(QPushButton& button, bool inert);

// Scrolled content painted in the theme's surface colour (a scroll area's own is grey), so
// that highlighted rows show.
void fill_with_surface(QWidget& widget, const Theme& theme);

// The card of a dialog over a backdrop: presses inside it stay with it.
class ModalCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace tunsel::app
