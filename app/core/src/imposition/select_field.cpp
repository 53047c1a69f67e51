/*
 * Supplies the option lists of the imposition form and the logic of their popup menu: labels,
 * placement, keyboard movement and the effect of a choice. A field's list is opened by
 * open_select_list, the highlight moves by index, select_confirm turns that index into a code, and
 * apply_select_choice_to turns the code into a changed setup. The index is meaningful just as long
 * as option_codes and enum_option_labels produce the same rows in the same order. Confirming a
 * choice neither closes the list nor changes the setup, so both remain the caller's task.
 */
#include "tunsel-app/imposition/select_field.h"

#include <algorithm>
#include <array>
#include <span>

#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/imposition_request.h"
#include "tunsel-app/imposition/number_text.h"

namespace tunsel::app {
namespace {

// The codes have to equal those finishing_mode_code returns, or the current mode would not be
// found in the list.
constexpr std::array<SetupCode, 3> kFinishingOptions{{
    {"AEROCUT_ONLY", "AeroCut-only"},
    {"AEROCUT_GUILLOTINE", "AeroCut + guillotine"},
    {"FREE", "Free grid"},
}};

// The layouts a saved factory layout can follow: its grid stays as the factory job fixes it.
bool factory_layout_code(std::string_view code) {
  return code == "STEP_AND_REPEAT" || code == "N_UP" || code == "CUT_STACK";
}

std::span<const SetupCode> coded_options(SelectKind kind) {
  switch (kind) {
    case SelectKind::Layout: return kLayoutCodes;
    case SelectKind::BleedSource: return kBleedTypes;
    case SelectKind::Finishing: return kFinishingOptions;
    // Sheet sizes come from sheet_formats instead of a code table, so callers handle that kind
    // before they ask here.
    case SelectKind::Sheet: break;
  }
  return {};
}

// The codes of the list in order, without labels: what the keyboard moves through.
std::vector<std::string> option_codes(const Setup& setup, SelectKind kind) {
  std::vector<std::string> codes;
  if (kind == SelectKind::Sheet) {
    for (const SheetFormat& format : sheet_formats()) codes.emplace_back(format.name);
    return codes;
  }
  for (const SetupCode& option : coded_options(kind)) {
    // This filter must stay the same as the one in enum_option_labels. If they differed, the
    // highlighted row and the confirmed code would no longer match.
    if (kind == SelectKind::Layout && setup.aero_cut && !factory_layout_code(option.code)) continue;
    codes.emplace_back(option.code);
  }
  return codes;
}

std::size_t current_index(const std::vector<std::string>& codes, const std::string& current) {
  const auto found = std::ranges::find(codes, current);
  // A value that is not listed falls back to the first row, for example a BOOKLET layout while a
  // factory selection hides that option.
  return found == codes.end() ? 0 : static_cast<std::size_t>(found - codes.begin());
}

// The rows the list shows at once (its border takes 2 px).
float visible_rows_height(std::size_t options) { return select_menu_height(options) - 2; }

}  // namespace

std::vector<SelectOption> enum_option_labels(const Setup& setup, SelectKind kind,
                                             Language language) {
  std::vector<SelectOption> options;
  if (kind == SelectKind::Sheet) {
    for (const SheetFormat& format : sheet_formats())
      options.push_back({std::string(format.name),
                         std::string(format.name) + " · " + imposition_number_text(format.width) +
                             " × " + imposition_number_text(format.height)});
    return options;
  }
  for (const SetupCode& option : coded_options(kind)) {
    if (kind == SelectKind::Layout && setup.aero_cut && !factory_layout_code(option.code)) continue;
    options.push_back({std::string(option.code), lookup_translation_owned(language, option.label)});
  }
  return options;
}

// Returns the current value in the same form as the codes in option_codes, because current_index
// finds the highlight by comparing the two.
std::string field_text_for(const Setup& setup, SelectKind kind) {
  switch (kind) {
    case SelectKind::Sheet: return std::string(sheet_format_name(setup));
    case SelectKind::Layout: return setup.layout;
    case SelectKind::BleedSource: return setup.bleed_type;
    case SelectKind::Finishing: return std::string(finishing_mode_code(setup.finishing));
  }
  return {};
}

std::string select_trigger_text(const Setup& setup, SelectKind kind, Language language) {
  const std::string current = field_text_for(setup, kind);
  if (kind == SelectKind::Sheet) return lookup_translation_owned(language, current);
  for (const SetupCode& option : coded_options(kind))
    if (option.code == current) return lookup_translation_owned(language, option.label);
  return lookup_translation_owned(language, kind == SelectKind::Layout ? "Layout" : "Bleed");
}

// Works on its own copy of the setup and returns it, including the other fields a choice forces.
// The result is not validated here.
Setup apply_select_choice_to(Setup setup, SelectKind kind, std::string_view code) {
  switch (kind) {
    case SelectKind::Sheet:
      for (const SheetFormat& format : sheet_formats())
        if (format.name == code) setup.sheet = {format.width, format.height};
      break;
    case SelectKind::Layout:
      setup.layout = std::string(code);
      if (code == "BOOKLET") {
        // A booklet fixes the whole arrangement: two pages side by side in one row, printed on
        // both sides, without rotation.
        setup.columns = 2;
        setup.rows = 1;
        setup.duplex = true;
        setup.rotate_items = false;
        setup.finishing = FinishingMode::Free;
      } else {
        // Going back to Auto removes the 2 × 1 grid a booklet would otherwise leave behind. With a
        // factory selection the counts stay, because the job fixes them.
        if (!setup.aero_cut) {
          setup.columns.reset();
          setup.rows.reset();
        }
        // Layouts outside the three factory ones go with the free grid. The finishing case below
        // keeps the same rule from the other side by changing the layout.
        if (!factory_layout_code(code)) setup.finishing = FinishingMode::Free;
      }
      break;
    case SelectKind::BleedSource:
      setup.bleed_type = std::string(code);
      // Three of the codes dictate the bleed. Other codes keep the current value, except that zero
      // becomes 3: switching from NO_BLEED gives 3, while switching from 1.5 keeps 1.5.
      if (code == "ONE_POINT_FIVE_MM_SCALE")
        setup.bleed = 1.5;
      else if (code == "TWO_MM_MIRROR")
        setup.bleed = 2;
      else if (code == "NO_BLEED")
        setup.bleed = 0;
      else if (setup.bleed == 0)
        setup.bleed = 3;
      break;
    case SelectKind::Finishing:
      setup.finishing = code == "AEROCUT_ONLY"         ? FinishingMode::AerocutOnly
                        : code == "AEROCUT_GUILLOTINE" ? FinishingMode::AerocutGuillotine
                                                       : FinishingMode::Free;
      // A new finishing mode drops the factory selection, and with it the grid that came from the
      // job, so the counts return to Auto.
      setup.aero_cut.reset();
      setup.columns.reset();
      setup.rows.reset();
      // Choosing AEROCUT_ONLY while the layout is BOOKLET switches the layout to STEP_AND_REPEAT.
      if (setup.finishing != FinishingMode::Free && !factory_layout_code(setup.layout))
        setup.layout = "STEP_AND_REPEAT";
      break;
  }
  return setup;
}

float select_menu_height(std::size_t options) {
  // The added 2 is the border. Long lists stop at the maximum height and have to scroll.
  return std::min(static_cast<float>(options) * kSelectRowHeight + 2, kSelectMenuMaxHeight);
}

Box imposition_menu_placement(const Box& field, float window_width, float window_height,
                              float menu_height) {
  constexpr double kGap = 4;
  constexpr double kInset = 8;
  const double menu_height_px = menu_height;
  Box menu;
  // The menu is at least 180 wide even under a narrower field, but the window width less 16 takes
  // precedence.
  menu.width = std::min<double>(window_width - 16, std::max(field.width, 180.0));
  menu.height = menu_height;
  menu.x = field.x;
  const double below = window_height - (field.y + field.height);
  // The menu opens upward just when the space below is too small and the space above is larger.
  // For a field at 500 with height 30 in a window 600 high, 70 remain below, so a menu of 200 is
  // placed at 296.
  menu.y = below < menu_height_px + kGap && below < field.y ? field.y - kGap - menu_height_px
                                                            : field.y + field.height + kGap;
  // The maximum is applied last, so a menu too large for the window keeps its inset of 8 at the
  // left and top and overflows on the far side.
  menu.x = std::max(std::min<double>(menu.x, window_width - kInset - menu.width), kInset);
  menu.y = std::max(std::min<double>(menu.y, window_height - kInset - menu.height), kInset);
  return menu;
}

void open_select_list(SelectState& state, OpenSelect which, const Setup& setup) {
  // Opening the list that is already open must not reset its highlight and scroll position.
  // select_edge_option relies on this.
  if (state.open == which) return;
  state.highlight =
      current_index(option_codes(setup, which.kind), field_text_for(setup, which.kind));
  state.open = which;
  ++state.scroll_handle;
  // The list starts scrolled so that the current value is the top row.
  state.scroll = kSelectRowHeight * static_cast<float>(state.highlight);
}

void move_select_highlight(SelectState& state, OpenSelect which, const Setup& setup,
                           std::int64_t step) {
  // The first key press just opens the list on the current value, and movement starts with the
  // next one.
  if (state.open != which) {
    open_select_list(state, which, setup);
    return;
  }
  const std::size_t n = option_codes(setup, which.kind).size();
  if (n == 0) {
    state.highlight = 0;
    return;
  }
  const std::size_t last = n - 1;
  if (step < 0) {
    const auto down = static_cast<std::uint64_t>(-(step + 1)) + 1;  // no overflow at the minimum
    // Movement stops at the ends of the list instead of wrapping around.
    state.highlight = down >= state.highlight ? 0 : state.highlight - down;
  } else {
    const auto up = static_cast<std::uint64_t>(step);
    // The inner minimum keeps the unsigned subtraction from going below zero when the highlight
    // lies beyond a list that has become shorter. With 3 options and a highlight of 5, the
    // distance is 0 and the result is the last row.
    state.highlight = up >= last - std::min(state.highlight, last) ? last : state.highlight + up;
  }
  const float top = kSelectRowHeight * static_cast<float>(state.highlight);
  const float shown = visible_rows_height(n);
  // Scrolls no further than needed: a row above the visible part becomes the top row, and one
  // below it becomes the bottom row.
  if (top < state.scroll) state.scroll = top;
  if (top + kSelectRowHeight > state.scroll + shown) state.scroll = top + kSelectRowHeight - shown;
}

void select_edge_option(SelectState& state, OpenSelect which, const Setup& setup, bool last) {
  // The list has to be open first, because move_select_highlight would otherwise just open it and
  // ignore the step.
  open_select_list(state, which, setup);
  const std::size_t n = option_codes(setup, which.kind).size();
  // A step of the full list length reaches the end from each row, as the movement stops there.
  move_select_highlight(state, which, setup,
                        last ? static_cast<std::int64_t>(n) : -static_cast<std::int64_t>(n));
}

std::optional<std::string> select_confirm(SelectState& state, OpenSelect which,
                                          const Setup& setup) {
  // On a closed list, confirming opens it and returns no code, so the setup is left unchanged.
  if (state.open != which) {
    open_select_list(state, which, setup);
    return std::nullopt;
  }
  std::vector<std::string> codes = option_codes(setup, which.kind);
  // The setup may have changed since the list was opened and left fewer options than the highlight
  // assumes.
  if (state.highlight >= codes.size()) return std::nullopt;
  return std::move(codes[state.highlight]);
}

}  // namespace tunsel::app
