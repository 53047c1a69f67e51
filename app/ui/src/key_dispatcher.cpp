#include "tunsel-app-ui/key_dispatcher.h"

#include <QApplication>
#include <algorithm>

namespace tunsel::app {
namespace {

std::optional<std::string> key_name(int key) {
  switch (key) {
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Space: return "space";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Menu: return "menu";
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return "f" + std::to_string(key - Qt::Key_F1 + 1);
  if (key >= 0x21 && key <= 0x7e) {
    char c = static_cast<char>(key);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::string(1, c);
  }
  return std::nullopt;
}

// The parent within the same window: a dialog over the main window (a file dialog) is a window
// of its own, and the keys typed into it are its own.
QWidget* parent_in_window(const QWidget* widget) {
  return widget->isWindow() ? nullptr : widget->parentWidget();
}

// The main window (or other action target) that holds the focused widget.
ActionTarget* target_of(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = parent_in_window(w)) {
    if (auto* target = dynamic_cast<ActionTarget*>(w)) return target;
  }
  return nullptr;
}

}  // namespace

std::optional<Keystroke> keystroke_of(const QKeyEvent& event) {
  auto name = key_name(event.key());
  if (!name) return std::nullopt;
  const Qt::KeyboardModifiers m = event.modifiers();
  Keystroke stroke;
  stroke.ctrl = m & Qt::ControlModifier;
  stroke.alt = m & Qt::AltModifier;
  stroke.meta = m & Qt::MetaModifier;
  stroke.shift = (m & Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
  // A symbol that needs Shift ("+") is written without it.
  if (name->size() == 1 && !(name->front() >= 'a' && name->front() <= 'z')) stroke.shift = false;
  stroke.key = std::move(*name);
  return stroke;
}

ContextStack context_stack_of(const QWidget* focused) {
  ContextStack stack;
  for (const QWidget* w = focused; w != nullptr; w = parent_in_window(w)) {
    const QVariant context = w->property("keyContext");
    if (context.isValid()) {
      auto names = parse_context_names(context.toString().toStdString());
      if (!names.empty()) stack.push_back(std::move(names));
    }
  }
  std::reverse(stack.begin(), stack.end());
  return stack;
}

void KeyDispatcher::install() {
  static KeyDispatcher* dispatcher = [] {
    auto* d = new KeyDispatcher();
    qApp->installEventFilter(d);
    return d;
  }();
  (void)dispatcher;
}

bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
    return false;
  }
  // Each key event passes through the filter once per receiver; act on the widget it is for.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  QWidget* focused = QApplication::focusWidget();
  if (focused ? widget != focused : !widget->isWindow()) return false;
  if (focused == nullptr) focused = widget;
  auto stroke = keystroke_of(*static_cast<QKeyEvent*>(event));
  if (!stroke) return false;
  auto action = match_key(window_key_bindings(), context_stack_of(focused), *stroke);
  if (!action) return false;
  ActionTarget* target = target_of(focused);
  if (target == nullptr) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // the key press that follows comes to this filter, not to a shortcut
    return true;
  }
  target->run_action(*action);
  return true;
}

}  // namespace tunsel::app
