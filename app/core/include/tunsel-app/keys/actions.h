// The window's keyboard commands: unit actions known by their qualified names, in three
// namespaces (the viewer, the text field and the select control).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tunsel::app {

enum class Action : std::uint8_t {
  // tunsel::
  Open,
  CloseTab,
  NextTab,
  PrevTab,
  ZoomIn,
  ZoomOut,
  FitPage,
  FitWidth,
  ActualSize,
  FirstPage,
  LastPage,
  NextPage,
  PrevPage,
  NextPlane,
  ShowComposite,
  ToggleSidebar,
  TogglePages,
  ToggleSettings,
  ToggleExport,
  CloseCards,
  // tunsel_input::
  InputBackspace,
  InputDelete,
  InputLeft,
  InputRight,
  InputSelectLeft,
  InputSelectRight,
  InputSelectAll,
  InputHome,
  InputEnd,
  InputCut,
  InputCopy,
  InputPaste,
  InputShowCharacterPalette,
  // tunsel_select::
  SelectUp,
  SelectDown,
  SelectFirst,
  SelectLast,
  SelectConfirm,
  SelectClose,
};

inline constexpr std::size_t kActionCount = 39;

// "tunsel::ZoomIn", "tunsel_input::Cut", "tunsel_select::SelectClose".
std::string_view action_name(Action action);
std::optional<Action> action_from_name(std::string_view qualified_name);

}  // namespace tunsel::app
