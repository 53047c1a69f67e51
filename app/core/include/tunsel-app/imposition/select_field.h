// The card's four select fields: their option lists, the value each shows, what a choice does
// to a setup, and the state of the one list that may be open in the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-app/imposition/setup.h"
#include "tunsel-app/ui_text.h"

namespace tunsel::app {

// The number is part of the element ids.
enum class SelectKind : std::uint8_t { Sheet = 0, Layout = 1, BleedSource = 2, Finishing = 3 };

struct SelectOption {
  std::string code;   // written into the setup
  std::string label;  // as the list shows it, translated
};

inline constexpr float kSelectRowHeight = 30;
inline constexpr float kSelectMenuMaxHeight = 220;

// The options in list order; a setup with a factory job is offered only the layouts the
// factory job can follow.
std::vector<SelectOption> enum_option_labels(const Setup& setup, SelectKind kind,
                                             Language language);
// The code of the current value: a sheet format name or "Custom", or the setup's code.
std::string field_text_for(const Setup& setup, SelectKind kind);
// What the closed trigger reads; an unknown code shows the field's own name.
std::string select_trigger_text(const Setup& setup, SelectKind kind, Language language);
// The setup after choosing `code`.
Setup apply_select_choice_to(Setup setup, SelectKind kind, std::string_view code);

// The open list's height: every row and the border, at most 220 px (longer lists scroll).
float select_menu_height(std::size_t options);

// Where the open list goes for a trigger at `field` (window coordinates): below it, or above
// it when there is more room there and not enough below; always 8 px inside the window.
Box imposition_menu_placement(const Box& field, float window_width, float window_height,
                              float menu_height);

struct OpenSelect {
  std::uint8_t form = 0;
  SelectKind kind = SelectKind::Sheet;
  friend bool operator==(const OpenSelect&, const OpenSelect&) = default;
};

// Shared by both forms: one list open at a time.
struct SelectState {
  std::optional<OpenSelect> open;
  std::size_t highlight = 0;
  float scroll = 0;                 // px from the top of the rows
  std::uint64_t scroll_handle = 0;  // a new one each time a list opens
};

// Opens the list with the highlight on the current value and that row at the top; nothing
// when this list is open already.
void open_select_list(SelectState& state, OpenSelect which, const Setup& setup);
// Moves the highlight by `step` (clamped) and scrolls just enough to show it; a closed list
// opens instead and the step is ignored.
void move_select_highlight(SelectState& state, OpenSelect which, const Setup& setup,
                           std::int64_t step);
// Opens the list, then highlights its first or last option.
void select_edge_option(SelectState& state, OpenSelect which, const Setup& setup, bool last);
// Enter on a trigger: opens a closed list, or gives the highlighted code of the open one.
std::optional<std::string> select_confirm(SelectState& state, OpenSelect which, const Setup& setup);

}  // namespace tunsel::app
