// The key bindings of the window, registered once: the text field's, the select control's,
// then the viewer's, and the choice of the binding a keystroke runs.
#pragma once

#include <optional>
#include <vector>

#include "tunsel-app/keys/actions.h"
#include "tunsel-app/keys/key_context.h"
#include "tunsel-app/keys/keystroke.h"

namespace tunsel::app {

struct KeyBinding {
  Keystroke keystroke;
  ContextPredicate context;
  Action action;
};

// The 16 + 8 + 28 bindings in their order; every text in them is fixed, so a failure to
// parse one is a fault of this program and ends it at start-up.
const std::vector<KeyBinding>& window_key_bindings();

// The action the keystroke runs with this focus path: of the bindings whose keystroke and
// predicate match, the one that matched nearest the focus (the later one on a tie); none
// when no binding matches, and the key goes to the focused widget.
std::optional<Action> match_key(const std::vector<KeyBinding>& bindings, const ContextStack& stack,
                                const Keystroke& keystroke);

}  // namespace tunsel::app
