// The window's own shortcut dispatch, as an application event filter: a key press is turned
// into a keystroke, matched against the bindings with the key contexts of the focused widget
// and its ancestors (each widget's "keyContext" property), and the action goes to the window
// that holds the focus. It sees Ctrl+Tab before Qt's focus traversal does. Keys that no
// binding takes go on to the focused widget.
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

#include "tunsel-app/keys/key_bindings.h"

namespace tunsel::app {

// Where actions land: the top-level widget that implements this receives the actions of the
// keys pressed inside it.
class ActionTarget {
 public:
  virtual ~ActionTarget() = default;
  virtual void run_action(Action action) = 0;
};

// The keystroke of a key event; none for a lone modifier or a key with no name here.
std::optional<Keystroke> keystroke_of(const QKeyEvent& event);

// The key contexts from the window's root down to `focused`.
ContextStack context_stack_of(const QWidget* focused);

class KeyDispatcher final : public QObject {
 public:
  // Installs itself on the application for the rest of the run.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tunsel::app
