/*
 * Holds the built-in key table and finds the action for a pressed key. The table is parsed once
 * into keystrokes and context predicates, and match_key then weighs the bindings against the
 * current context stack. The deepest matching context wins, and among equals the later binding
 * does, so registration order is part of the behaviour.
 */
#include "tunsel-app/keys/key_bindings.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tunsel::app {
namespace {

// The exclusions keep plain keys such as "v", "c", "=" and "home" from acting on the viewer while
// a text field, a select control or the preset browser is in the stack.
constexpr std::string_view kViewer = "Viewer && !TunselInput && !TunselSelect && !PresetBrowser";

struct Entry {
  std::string_view keys;
  std::string_view context;
  Action action;
};

// In registration order: the text field, the select control, then the viewer.
constexpr Entry kEntries[] = {
    {"backspace", "TunselInput", Action::InputBackspace},
    {"delete", "TunselInput", Action::InputDelete},
    {"left", "TunselInput", Action::InputLeft},
    {"right", "TunselInput", Action::InputRight},
    {"shift-left", "TunselInput", Action::InputSelectLeft},
    {"shift-right", "TunselInput", Action::InputSelectRight},
    {"home", "TunselInput", Action::InputHome},
    {"end", "TunselInput", Action::InputEnd},
    {"ctrl-a", "TunselInput", Action::InputSelectAll},
    {"cmd-a", "TunselInput", Action::InputSelectAll},
    {"ctrl-v", "TunselInput", Action::InputPaste},
    {"cmd-v", "TunselInput", Action::InputPaste},
    {"ctrl-c", "TunselInput", Action::InputCopy},
    {"cmd-c", "TunselInput", Action::InputCopy},
    {"ctrl-x", "TunselInput", Action::InputCut},
    {"cmd-x", "TunselInput", Action::InputCut},
    {"up", "TunselSelect", Action::SelectUp},
    {"down", "TunselSelect", Action::SelectDown},
    {"home", "TunselSelect", Action::SelectFirst},
    {"end", "TunselSelect", Action::SelectLast},
    {"enter", "TunselSelect", Action::SelectConfirm},
    {"space", "TunselSelect", Action::SelectConfirm},
    {"alt-down", "TunselSelect", Action::SelectConfirm},
    {"escape", "TunselSelectMenu", Action::SelectClose},
    {"ctrl-o", kViewer, Action::Open},
    {"right", kViewer, Action::NextPage},
    {"pagedown", kViewer, Action::NextPage},
    {"left", kViewer, Action::PrevPage},
    {"pageup", kViewer, Action::PrevPage},
    {"home", kViewer, Action::FirstPage},
    {"end", kViewer, Action::LastPage},
    {"ctrl-=", kViewer, Action::ZoomIn},
    {"ctrl-+", kViewer, Action::ZoomIn},
    {"=", kViewer, Action::ZoomIn},
    {"ctrl--", kViewer, Action::ZoomOut},
    {"-", kViewer, Action::ZoomOut},
    {"ctrl-1", kViewer, Action::ActualSize},
    {"ctrl-0", kViewer, Action::FitPage},
    {"ctrl-2", kViewer, Action::FitWidth},
    {"ctrl-b", kViewer, Action::ToggleSidebar},
    {"f4", kViewer, Action::TogglePages},
    {"ctrl-tab", kViewer, Action::NextTab},
    {"ctrl-pagedown", kViewer, Action::NextTab},
    {"ctrl-shift-tab", kViewer, Action::PrevTab},
    {"ctrl-pageup", kViewer, Action::PrevTab},
    {"ctrl-w", kViewer, Action::CloseTab},
    {"ctrl-t", kViewer, Action::Open},
    {"v", kViewer, Action::NextPlane},
    {"c", kViewer, Action::ShowComposite},
    {"ctrl-,", kViewer, Action::ToggleSettings},
    {"ctrl-e", kViewer, Action::ToggleExport},
    {"escape", "Viewer", Action::CloseCards},
};

// A table entry that cannot be parsed is a programming error, so the program stops with a message
// instead of running without the key.
[[noreturn]] void broken(const std::string& message) {
  std::fprintf(stderr, "error: a built-in key binding is broken: %s\n", message.c_str());
  std::abort();
}

}  // namespace

const std::vector<KeyBinding>& window_key_bindings() {
  // A function-local static is built on the first call, once even with several threads, and the
  // returned reference stays valid until the program's static objects are destroyed.
  static const std::vector<KeyBinding> bindings = [] {
    std::vector<KeyBinding> list;
    for (const Entry& e : kEntries) {
      auto keystroke = parse_keystroke(e.keys);
      if (!keystroke) broken(keystroke.error());
      auto context = ContextPredicate::parse(e.context);
      if (!context) broken(context.error());
      // Appending keeps the table's order, which match_key uses to settle ties.
      list.push_back({std::move(*keystroke), std::move(*context), e.action});
    }
    return list;
  }();
  return bindings;
}

// Passes over the whole list instead of stopping at the first match, because a later binding may
// sit deeper. Returns nullopt if no binding fits.
std::optional<Action> match_key(const std::vector<KeyBinding>& bindings, const ContextStack& stack,
                                const Keystroke& keystroke) {
  std::optional<Action> best;
  std::size_t best_depth = 0;
  for (const KeyBinding& b : bindings) {
    // The predicate must be tested separately, since match_depth only looks for names and ignores
    // how the expression combines them.
    if (!(b.keystroke == keystroke) || !b.context.holds(stack)) continue;
    const std::size_t depth = b.context.match_depth(stack);
    // With Viewer at the first level and TunselSelectMenu at the second, "escape" matches
    // SelectClose at depth 2 and then CloseCards at depth 1, so SelectClose stays although
    // CloseCards is listed later. The test of best lets a first match at depth 0 count.
    if (!best || depth >= best_depth) {
      best = b.action;
      best_depth = depth;
    }
  }
  return best;
}

}  // namespace tunsel::app
