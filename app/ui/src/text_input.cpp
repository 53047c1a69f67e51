/*
 * Implements a one-line text field by hand: key, mouse, action and input-method events change the
 * model, and painting reads it back. The model counts bytes of UTF-8 while Qt's layout counts
 * UTF-16 units, so offsets are converted wherever the two meet. The line layout is a cache renewed
 * when the text differs, and painting also sets the scroll offset that hit testing and the
 * input-method rectangle rely on. User edits end in one function that calls the owner's callback
 * and then asks for a repaint.
 */
#include "tunsel-app-ui/text_input.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace tunsel::app {
namespace {

constexpr int kHeight = 30;
constexpr int kPadding = 8;
constexpr int kLineHeight = 20;

QString qt(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

TextInput::TextInput(std::string placeholder, std::string text, QWidget* parent)
    : QWidget(parent), placeholder_(std::move(placeholder)), palette_(light_theme()) {
  setObjectName(QStringLiteral("text-input"));
  setProperty("keyContext", QStringLiteral("TunselInput"));
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setCursor(Qt::IBeamCursor);
  // Written straight into the model, so the caret stays at the model's initial position instead of
  // moving to the end as set_text would have it.
  model_.content = std::move(text);
}

// Does not call the changed callback, so an owner that sets the text is not told of its own
// update.
void TextInput::set_text(std::string text) {
  model_.set_text(std::move(text));
  update();
}

void TextInput::sync_theme(const Palette& palette, Language language) {
  // Resolved before the comparison, so the stored language is the detected one and a changed
  // system language is noticed on the next call.
  if (language == Language::System) language = detect_system_language();
  if (palette.background != palette_.background || language != language_) {
    palette_ = palette;
    language_ = language;
    update();
  }
}

// The callback may be unset. It runs before the repaint is requested, so text that it puts back
// into the field is already what gets painted.
void TextInput::edited() {
  if (changed) changed();
  update();
}

// Actions that edit return through edited, which notifies the owner; caret moves, selection and
// copying fall through to a plain repaint. Backspace and delete notify even when there was nothing
// to remove.
void TextInput::run_action(Action action) {
  switch (action) {
    case Action::InputBackspace: model_.backspace(); return edited();
    case Action::InputDelete: model_.delete_forward(); return edited();
    case Action::InputLeft: model_.left(); break;
    case Action::InputRight: model_.right(); break;
    case Action::InputSelectLeft: model_.select_left(); break;
    case Action::InputSelectRight: model_.select_right(); break;
    case Action::InputHome: model_.home(); break;
    case Action::InputEnd: model_.end_of_line(); break;
    case Action::InputSelectAll: model_.select_all(); break;
    case Action::InputCopy:
      if (auto text = model_.copy()) QGuiApplication::clipboard()->setText(qt(*text));
      break;
    case Action::InputCut:
      // The model gives no text without a selection or during a composition; the clipboard then
      // keeps its content and no edit is reported.
      if (auto text = model_.cut()) {
        QGuiApplication::clipboard()->setText(qt(*text));
        return edited();
      }
      break;
    case Action::InputPaste: {
      const QString text = QGuiApplication::clipboard()->text();
      // Pasting an empty string would still replace the selection, and so delete it.
      if (text.isEmpty()) break;
      model_.paste(text.toStdString());
      return edited();
    }
    default: break;
  }
  update();
}

void TextInput::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Return and Backspace carry control characters as text and fail the print test, and Ctrl or
  // Meta combinations are shortcuts. Both go to the base class, which leaves them for the parent
  // widgets.
  if (!text.isEmpty() && text.at(0).isPrint() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    model_.replace_utf16(std::nullopt, text.toStdString());
    edited();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The text area inside the frame. The top is (30 - 20) / 2 = 5, and a field 200 pixels wide leaves
// 184 for the text.
QRectF TextInput::line_rect() const {
  return QRectF(kPadding, (kHeight - kLineHeight) / 2.0, width() - 2 * kPadding, kLineHeight);
}

void TextInput::layout_line() {
  const QString text = qt(model_.content);
  // Painting and mouse presses both come through here, so the layout is rebuilt just when the text
  // has changed.
  if (layout_ && text == layout_text_) return;
  layout_text_ = text;
  layout_ = std::make_unique<QTextLayout>(text, font());
  layout_->beginLayout();
  QTextLine line = layout_->createLine();
  if (line.isValid()) line.setLineWidth(1e6);
  layout_->endLayout();
}

// Turns a point in the widget into a byte offset. It uses the scroll offset from the last paint,
// which is the one the user sees, and expects layout_line to have run for the current text.
std::size_t TextInput::offset_at(QPointF point) const {
  if (model_.content.empty() || !layout_ || layout_->lineCount() == 0) return 0;
  const QRectF bounds = line_rect();
  // Above the line means the start of the text and below it the end, wherever the pointer is
  // horizontally.
  if (point.y() < bounds.top()) return 0;
  if (point.y() > bounds.bottom()) return model_.content.size();
  // Moves from widget to text coordinates: with the area starting at 8 and a scroll of 40, a click
  // at x = 28 lands at 60 in the text.
  const int index = layout_->lineAt(0).xToCursor(point.x() - bounds.left() + scroll_x_);
  return utf16_to_byte(model_.content, static_cast<std::size_t>(std::max(index, 0)));
}

void TextInput::paintEvent(QPaintEvent*) {
  layout_line();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the one-pixel outline on pixel centres, where it is drawn sharp and
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QColor::fromRgb(hasFocus() ? palette_.info() : palette_.border));
  p.setBrush(QColor::fromRgb(palette_.surface));
  p.drawRoundedRect(box, 7, 7);
  const QRectF bounds = line_rect();
  p.setClipRect(bounds);
  // The placeholder is translated while painting, so a language change needs no more than a
  // repaint. The caret is still drawn over it further down.
  if (model_.content.empty()) {
    p.setPen(QColor::fromRgb(palette_.muted_foreground()));
    p.drawText(bounds, Qt::AlignVCenter | Qt::AlignLeft,
               qt(std::string(lookup_translation(language_, placeholder_))));
  }
  QTextLine line = layout_->lineAt(0);
  const auto x_of = [&](std::size_t byte) {
    return static_cast<float>(
        line.cursorToX(static_cast<int>(byte_to_utf16(model_.content, byte))));
  };
  // Scrolls just far enough to keep the caret in view. With 184 pixels and the caret at 300 the
  // offset is 300 - 184 + 4 = 120, which puts the caret at 180 with room for its 2 pixels; a caret
  // at 100 gives 0.
  scroll_x_ = std::max(0.0f, x_of(model_.caret()) - static_cast<float>(bounds.width()) + 4);
  // Filled before the text is drawn so that the tint lies behind the letters.
  if (model_.has_selection()) {
    p.fillRect(QRectF(bounds.left() + x_of(model_.start) - scroll_x_, bounds.top(),
                      x_of(model_.end) - x_of(model_.start), bounds.height()),
               QColor(0x33, 0x11, 0xFF, 0x30));
  }
  if (!model_.content.empty()) {
    p.setPen(QColor::fromRgb(palette_.foreground()));
    QList<QTextLayout::FormatRange> formats;
    if (model_.composition) {
      QTextLayout::FormatRange underline;
      underline.start = static_cast<int>(byte_to_utf16(model_.content, model_.composition->first));
      underline.length =
          static_cast<int>(byte_to_utf16(model_.content, model_.composition->second)) -
          underline.start;
      underline.format.setFontUnderline(true);
      formats.push_back(underline);
    }
    layout_->draw(
        &p, QPointF(bounds.left() - scroll_x_, bounds.top() + (kLineHeight - line.height()) / 2),
        QList<QTextLayout::FormatRange>(), bounds);
    if (!formats.isEmpty()) {
      const float x0 = x_of(model_.composition->first), x1 = x_of(model_.composition->second);
      p.drawLine(QPointF(bounds.left() + x0 - scroll_x_, bounds.bottom() - 2),
                 QPointF(bounds.left() + x1 - scroll_x_, bounds.bottom() - 2));
    }
  }
  if (hasFocus() && !model_.has_selection()) {
    p.fillRect(
        QRectF(bounds.left() + x_of(model_.caret()) - scroll_x_, bounds.top(), 2, bounds.height()),
        QColor::fromHslF(2.0f / 3.0f, 1.0f, 0.5f));
  }
}

void TextInput::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  setFocus(Qt::MouseFocusReason);
  dragging_ = true;
  // The text may have changed since the last paint, and offset_at needs a layout that matches it.
  layout_line();
  const std::size_t at = offset_at(event->position());
  if (event->modifiers() & Qt::ShiftModifier) {
    model_.extend_to(at);
  } else {
    // Also fixes the anchor for a drag: the moves that follow extend from this point.
    model_.collapse_to(at);
  }
  update();
}

// Each move shifts the caret end of the selection; the model swaps the ends when the pointer
// crosses the anchor.
void TextInput::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  model_.extend_to(offset_at(event->position()));
  update();
}

void TextInput::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TextInput::inputMethodEvent(QInputMethodEvent* event) {
  // Committed text goes in first, taking the place of the composition, and new preedit text is
  // then composed at the caret behind it. When both strings are empty the composition is replaced
  // by nothing, which is how a cancelled one disappears. Preedit alone skips this step and
  // overwrites the previous composition below.
  if (!event->commitString().isEmpty() || event->preeditString().isEmpty()) {
    model_.replace_utf16(std::nullopt, event->commitString().toStdString());
  }
  if (!event->preeditString().isEmpty()) {
    model_.compose_utf16(std::nullopt, event->preeditString().toStdString(), std::nullopt);
  }
  edited();
}

// Answers the input method in UTF-16 units, as Qt expects, from offsets the model keeps in bytes.
// The anchor is the end of the selection opposite the caret.
QVariant TextInput::inputMethodQuery(Qt::InputMethodQuery query) const {
  const std::string& text = model_.content;
  switch (query) {
    case Qt::ImCursorPosition: return static_cast<int>(byte_to_utf16(text, model_.caret()));
    case Qt::ImAnchorPosition:
      return static_cast<int>(
          byte_to_utf16(text, model_.caret_at_start ? model_.end : model_.start));
    case Qt::ImSurroundingText: return qt(text);
    case Qt::ImCurrentSelection: return qt(model_.selected_text());
    case Qt::ImCursorRectangle: {
      // Nothing has been laid out before the first paint or press, so there is no caret position
      // to report.
      if (!layout_ || layout_->lineCount() == 0) return QRect();
      const QRectF bounds = line_rect();
      const qreal x =
          layout_->lineAt(0).cursorToX(static_cast<int>(byte_to_utf16(text, model_.caret())));
      return QRectF(bounds.left() + x - scroll_x_, bounds.top(), 1, bounds.height()).toRect();
    }
    default: return QWidget::inputMethodQuery(query);
  }
}

void TextInput::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TextInput::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Drops the mark but not the text: what was being composed stays in the content as ordinary
  // characters.
  model_.composition.reset();
  update();
}

}  // namespace tunsel::app
