// A single-line text field drawn by the window: it keeps its own copy of the palette and the
// interface language (redrawn only when they change), lays its line out with QTextLayout,
// and takes typing and IME composition through Qt's input-method events. Its keys are the
// window's "TunselInput" bindings; every edit by the user emits `changed`.
#pragma once

#include <QTextLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "tunsel-app-ui/key_dispatcher.h"
#include "tunsel-app-ui/text_input_model.h"
#include "tunsel-app/theme.h"
#include "tunsel-app/ui_text.h"

namespace tunsel::app {

class TextInput final : public QWidget, public ActionTarget {
 public:
  TextInput(std::string placeholder, std::string text, QWidget* parent = nullptr);

  const std::string& text() const { return model_.content; }
  const TextInputModel& model() const { return model_; }
  // Replaces the text, caret after it; emits no `changed`.
  void set_text(std::string text);
  void sync_theme(const Palette& palette, Language language);
  std::function<void()> changed;

  void run_action(Action action) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void edited();
  QRectF line_rect() const;
  std::size_t offset_at(QPointF point) const;
  void layout_line();

  TextInputModel model_;
  std::string placeholder_;
  Palette palette_;
  Language language_ = Language::English;
  bool dragging_ = false;
  float scroll_x_ = 0;
  std::unique_ptr<QTextLayout> layout_;
  QString layout_text_;
};

}  // namespace tunsel::app
