/*
 * Translates between Action values and their qualified names through one table, where an action's
 * numeric value is its position. Both directions rely on that order, so the table and the
 * enumeration must change together.
 */
#include "tunsel-app/keys/actions.h"

#include <array>

namespace tunsel::app {
namespace {

// Inserting or moving a name without the same change in Action shifts the names after it. Too many
// names do not compile, but too few leave empty names at the end.
constexpr std::array<std::string_view, kActionCount> kNames{
    "tunsel::Open",
    "tunsel::CloseTab",
    "tunsel::NextTab",
    "tunsel::PrevTab",
    "tunsel::ZoomIn",
    "tunsel::ZoomOut",
    "tunsel::FitPage",
    "tunsel::FitWidth",
    "tunsel::ActualSize",
    "tunsel::FirstPage",
    "tunsel::LastPage",
    "tunsel::NextPage",
    "tunsel::PrevPage",
    "tunsel::NextPlane",
    "tunsel::ShowComposite",
    "tunsel::ToggleSidebar",
    "tunsel::TogglePages",
    "tunsel::ToggleSettings",
    "tunsel::ToggleExport",
    "tunsel::CloseCards",
    "tunsel_input::Backspace",
    "tunsel_input::Delete",
    "tunsel_input::Left",
    "tunsel_input::Right",
    "tunsel_input::SelectLeft",
    "tunsel_input::SelectRight",
    "tunsel_input::SelectAll",
    "tunsel_input::Home",
    "tunsel_input::End",
    "tunsel_input::Cut",
    "tunsel_input::Copy",
    "tunsel_input::Paste",
    "tunsel_input::ShowCharacterPalette",
    "tunsel_select::SelectUp",
    "tunsel_select::SelectDown",
    "tunsel_select::SelectFirst",
    "tunsel_select::SelectLast",
    "tunsel_select::SelectConfirm",
    "tunsel_select::SelectClose",
};

}  // namespace

// The value indexes the table unchecked, so it must be a real enumerator below kActionCount.
std::string_view action_name(Action action) { return kNames[static_cast<std::size_t>(action)]; }

// The whole name must match, prefix and letter case included; an unknown name gives nullopt.
std::optional<Action> action_from_name(std::string_view qualified_name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == qualified_name) return static_cast<Action>(i);
  }
  return std::nullopt;
}

}  // namespace tunsel::app
