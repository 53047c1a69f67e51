// The preset browser's state and what it shows: its geometry and width classes, the listed
// presets, the editor's texts and the use button's label, the save dialog's place, and the
// sidebar's preset controls. Drawing is the window's; every text here is already translated.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-app/imposition/preset_library.h"
#include "tunsel-app/imposition/setup_form.h"

namespace tunsel::app {

struct PresetBrowserState {
  bool open = false;
  PresetCategory category = PresetCategory::Sra3;
  std::string search;
  bool delete_armed = false;
  std::optional<std::uint8_t> save_target;  // the form the save dialog acts on
  std::string preset_name;                  // the save dialog's name field
};

struct BrowserCategoryTab {
  PresetCategory category;
  std::string_view label;  // English source text
};

// The tabs in order; Uchida presets get none.
inline constexpr std::array<BrowserCategoryTab, 7> kBrowserCategoryTabs{{
    {PresetCategory::Sra3, "SRA3"},
    {PresetCategory::Cards, "Business cards"},
    {PresetCategory::A, "A sizes"},
    {PresetCategory::B, "B sizes"},
    {PresetCategory::Other, "Other sizes"},
    {PresetCategory::Brochures, "Brochures"},
    {PresetCategory::Custom, "My presets"},
}};

struct BrowserGeometry {
  float left = 0;
  float top = 100;
  float width = 0;
  float height = 0;
  bool category_column = false;  // else a row of category chips under the header
  float list_width = 0;
  bool preview_column = false;
};

BrowserGeometry preset_browser_geometry(float window_width, float window_height);

struct DialogGeometry {
  float left = 0;
  float top = 0;
  float width = 0;
};

DialogGeometry save_preset_dialog_geometry(float window_width, float window_height);

const Preset* find_preset(const std::vector<Preset>& presets, std::string_view id);

// The presets the list shows, in list order.
std::vector<const Preset*> browser_rows(const std::vector<Preset>& combined,
                                        PresetCategory category, std::string_view search,
                                        Language language);
// What an empty list says.
std::string browser_empty_text(PresetCategory category, Language language);

struct FactoryNote {
  std::string text;
  std::string address;  // a fixed address of the program, never one read from a file
};

struct BrowserEditorTexts {
  std::string title;
  std::string origin;
  std::optional<FactoryNote> note;
  std::string use_label;
  bool delete_shown = false;  // a custom preset is selected
};

BrowserEditorTexts browser_editor_texts(const std::vector<Preset>& combined,
                                        std::string_view selection, const Setup& draft,
                                        Language language);

// "{0} × {1} positions" of the draft's plan, or "Layout does not fit".
std::string draft_positions_caption(const Setup& draft, Language language);

// The sidebar's quick chips: three built-in presets, then the first three local ones, each
// only when it is listed.
std::vector<const Preset*> quick_chip_presets(const PresetLists& lists);
// The picker's text: the card's preset, or "Custom setup".
std::string quick_picker_label(const PresetLists& lists, std::string_view card_selection,
                               Language language);
// Where custom presets are kept.
UiMessage library_caption(const LocalPresetLibrary& library);

// The name the save dialog proposes for the form's selection.
std::string proposed_preset_name(const std::vector<Preset>& combined, std::string_view selection,
                                 Language language);
// "Update preset" is offered only for a custom selection.
bool save_dialog_offers_update(const std::vector<Preset>& combined, std::string_view selection);

// The cutter's service manual, for a preset that only follows a cutter's size.
inline constexpr std::string_view kCutterManualAddress =
    "https://tunsel.example/aerocut-x/service-manual";

}  // namespace tunsel::app
