/*
 * Covers the way from a key's text to an action: reading a keystroke, reading a context predicate,
 * looking both up in the window's key table and naming the result. A lookup takes the stack of
 * contexts around the focus, outermost first, and the same key can give different actions or none
 * depending on that stack. The last test ties each action to a name that leads back to it.
 */
#include "tunsel-app/keys/key_bindings.h"

#include <gtest/gtest.h>

namespace tunsel::app {
namespace {

// Dereferences the result unchecked, so pass readable text only; refused texts are tested through
// parse_keystroke itself.
Keystroke key(std::string_view text) { return *parse_keystroke(text); }

TEST(Keystroke, ReadsModifiersAndTheMinusKey) {
  // The four flags are ctrl, alt, shift and cmd, in that order.
  EXPECT_EQ(key("ctrl-shift-tab"), (Keystroke{true, false, true, false, "tab"}));
  EXPECT_EQ(key("alt-down"), (Keystroke{false, true, false, false, "down"}));
  EXPECT_EQ(key("cmd-a"), (Keystroke{false, false, false, true, "a"}));
  // The minus is both separator and key: after "ctrl-" a second one is the key itself, while
  // "ctrl-" alone names no key and is refused.
  EXPECT_EQ(key("ctrl--"), (Keystroke{true, false, false, false, "-"}));
  EXPECT_EQ(key("-"), (Keystroke{false, false, false, false, "-"}));
  for (std::string_view bad : {"", "ctrl-", "hyper-a", "ctrl-frobnicate"}) {
    EXPECT_FALSE(parse_keystroke(bad)) << bad;
  }
}

TEST(ContextPredicate, ParsesAndRefusesWhatItCannotRead) {
  EXPECT_TRUE(ContextPredicate::parse("A && !(B || C)"));
  // In turn: empty text, a missing operand, an unclosed bracket and two names without an operator.
  for (std::string_view bad : {"", "A &&", "!(A", "A B"}) {
    EXPECT_FALSE(ContextPredicate::parse(bad)) << bad;
  }
}

TEST(KeyBindings, TheKeyTable) {
  const auto& bindings = window_key_bindings();
  // The three groups add up to 52, so adding or removing a binding means changing this sum.
  ASSERT_EQ(bindings.size(), 16u + 8u + 28u);
  const ContextStack viewer{{"Viewer"}};
  const ContextStack input{{"Viewer"}, {"TunselInput"}};
  const ContextStack select{{"Viewer"}, {"TunselSelect"}};
  // One level can carry several names: an open menu adds a name beside TunselSelect instead of a
  // further level.
  const ContextStack menu{{"Viewer"}, {"TunselSelect", "TunselSelectMenu"}};
  const ContextStack browser{{"Viewer", "PresetBrowser"}};
  const struct {
    // Held by reference, so the stacks above have to live as long as the table.
    const ContextStack& stack;
    std::string_view keys;
    std::optional<Action> action;
  } cases[] = {
      {viewer, "right", Action::NextPage},
      {viewer, "end", Action::LastPage},
      {viewer, "=", Action::ZoomIn},
      {viewer, "ctrl-+", Action::ZoomIn},
      {viewer, "-", Action::ZoomOut},
      {viewer, "ctrl-0", Action::FitPage},
      {viewer, "ctrl-tab", Action::NextTab},
      {viewer, "ctrl-shift-tab", Action::PrevTab},
      {viewer, "ctrl-t", Action::Open},
      {viewer, "f4", Action::TogglePages},
      {viewer, "v", Action::NextPlane},
      {viewer, "escape", Action::CloseCards},
      {viewer, "ctrl-a", std::nullopt},
      // A text field keeps its keys and types "=" and "-"; escape still closes the cards.
      {input, "left", Action::InputLeft},
      {input, "end", Action::InputEnd},
      {input, "ctrl-x", Action::InputCut},
      {input, "cmd-v", Action::InputPaste},
      {input, "=", std::nullopt},
      {input, "ctrl-b", std::nullopt},
      {input, "escape", Action::CloseCards},
      // A select: its keys; escape closes its menu only while it is open.
      {select, "home", Action::SelectFirst},
      {select, "alt-down", Action::SelectConfirm},
      {select, "right", std::nullopt},
      {select, "escape", Action::CloseCards},
      {menu, "escape", Action::SelectClose},
      {menu, "space", Action::SelectConfirm},
      // The preset browser switches the viewer's keys off, escape excepted.
      {browser, "right", std::nullopt},
      {browser, "escape", Action::CloseCards},
      {{}, "escape", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match_key(bindings, c.stack, key(c.keys)), c.action)
        << c.keys << " in a stack of " << c.stack.size();
  }
}

TEST(Actions, EveryActionHasItsQualifiedName) {
  EXPECT_EQ(action_name(Action::ZoomIn), "tunsel::ZoomIn");
  EXPECT_EQ(action_name(Action::InputShowCharacterPalette), "tunsel_input::ShowCharacterPalette");
  EXPECT_EQ(action_name(Action::SelectConfirm), "tunsel_select::SelectConfirm");
  // Relies on the action values running from 0 to kActionCount - 1 without gaps. Two actions
  // sharing a name would fail here, since a name can lead back to just one of them.
  for (std::size_t i = 0; i < kActionCount; ++i) {
    const auto action = static_cast<Action>(i);
    EXPECT_EQ(action_from_name(action_name(action)), action);
  }
  EXPECT_FALSE(action_from_name("tunsel::Frobnicate"));
}

}  // namespace
}  // namespace tunsel::app
