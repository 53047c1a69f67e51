/*
 * Works out what the preset browser, the save dialog, the quick chips and the draft caption show:
 * panel sizes, preset rows and translated texts. The functions compute from their arguments and
 * store nothing between calls. A selection arrives as a preset id and is resolved through
 * find_preset, which points into the caller's list, so the rows and chips built here stay valid
 * just as long as that list is not rebuilt. An id that matches nothing is an ordinary case and
 * leads to a fallback text.
 */
#include "tunsel-app/imposition/preset_browser.h"

#include <algorithm>

#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/imposition_request.h"
#include "tunsel-pdf/impose/aerocut.h"

namespace tunsel::app {
namespace {

// The chips appear in this order, ahead of the local presets.
constexpr std::array<std::string_view, 3> kQuickBuiltinIds{"cards-90x50", "cards-55x85",
                                                           "booklet-a5"};
constexpr std::size_t kQuickLocalCount = 3;

}  // namespace

// The column thresholds are compared with the clamped panel width, not the window width. A window
// 1000 wide gives a panel of 968: the category column shows, the list gets 255, and the preview
// column stays off until the window reaches 1132.
BrowserGeometry preset_browser_geometry(float window_width, float window_height) {
  BrowserGeometry g;
  g.width = std::clamp(window_width - 32, 300.0f, 1220.0f);
  g.height = std::clamp(window_height - 116, 220.0f, 820.0f);
  g.left = (window_width - g.width) / 2;
  g.category_column = g.width >= 950;
  g.list_width = g.category_column ? 255 : 205;
  g.preview_column = g.width >= 1100;
  return g;
}

DialogGeometry save_preset_dialog_geometry(float window_width, float window_height) {
  DialogGeometry g;
  g.width = std::min(window_width - 32, 430.0f);
  g.left = (window_width - g.width) / 2;
  // The inner maximum keeps the dialog at least 10 below the top edge. A window 800 high gives
  // 295, and one 220 high or less gives 10.
  g.top = std::max(window_height - 210, 20.0f) / 2;
  return g;
}

const Preset* find_preset(const std::vector<Preset>& presets, std::string_view id) {
  // An empty id means no selection, so it must not match a preset even if one had an empty id.
  if (id.empty()) return nullptr;
  const auto found = std::ranges::find(presets, id, &Preset::id);
  // The pointer refers to an element of the caller's vector and dangles once that vector is
  // reassigned or grows.
  return found == presets.end() ? nullptr : &*found;
}

std::vector<const Preset*> browser_rows(const std::vector<Preset>& combined,
                                        PresetCategory category, std::string_view search,
                                        Language language) {
  std::vector<const Preset*> rows;
  // The order of the combined list is kept, so the filter needs no sorting afterwards.
  for (const Preset& preset : combined)
    if (preset_search_filter(preset, category, search, language)) rows.push_back(&preset);
  return rows;
}

std::string browser_empty_text(PresetCategory category, Language language) {
  return lookup_translation_owned(
      language, category == PresetCategory::Custom
                    ? "No custom presets yet. Save your setup, or import a preset file."
                    : "No presets match this search.");
}

// Combines two inputs that can differ: the title and the delete button follow the selected preset,
// while the origin, note and button label also look at the draft being edited.
BrowserEditorTexts browser_editor_texts(const std::vector<Preset>& combined,
                                        std::string_view selection, const Setup& draft,
                                        Language language) {
  BrowserEditorTexts texts;
  const Preset* selected = find_preset(combined, selection);
  texts.title = selected ? preset_display_name(*selected, language)
                         : lookup_translation_owned(language, "Choose a preset");
  const bool custom = selected && selected->category == PresetCategory::Custom;
  // A custom preset is described as custom even when the draft carries a factory selection,
  // because that test comes first.
  texts.origin = lookup_translation_owned(
      language, custom           ? "Custom preset · saved locally"
                : draft.aero_cut ? "Published factory layout · fixed cutting geometry"
                                 : "Built-in starting point · save changes as a custom preset");
  // The job is looked up just when the draft has a factory selection. An empty result falls
  // through to the cutter note below.
  const auto factory =
      draft.aero_cut ? pdf::impose::aerocut_factory_job(draft.aero_cut->job) : std::nullopt;
  if (factory) {
    texts.note = FactoryNote{
        translate(language,
                  "AeroCut X · factory job {0}. Cut offsets, cut mark and ACX barcode follow the "
                  "published Intellicut template. Verify a proof on your machine before a "
                  "production run.",
                  {std::to_string(factory->job)}),
        std::string(factory->template_link)};
  } else if (selected && selected->cutter) {
    texts.note = FactoryNote{
        translate(language,
                  "{0} · job {1}: size reference. Factory offsets and barcode are not included.",
                  {selected->cutter->model, std::to_string(selected->cutter->job)}),
        std::string(kCutterManualAddress)};
  }
  // A factory selection in the draft outranks the cutter reference of the selected preset.
  texts.use_label = lookup_translation_owned(language, draft.aero_cut ? "Use factory layout"
                                                       : selected && selected->cutter
                                                           ? "Use size as starting point"
                                                           : "Use preset");
  texts.delete_shown = custom;
  return texts;
}

std::string draft_positions_caption(const Setup& draft, Language language) {
  const auto plan = plan_imposition_preview(draft, 4);
  // The planner's own error text is dropped here, because the caption has room for one general
  // statement.
  if (!plan) return lookup_translation_owned(language, "Layout does not fit");
  // The counts come from the plan, not the draft, so a grid left on Auto shows the numbers it
  // resolves to.
  return translate(language, "{0} × {1} positions",
                   {std::to_string(plan->columns), std::to_string(plan->rows)});
}

std::vector<const Preset*> quick_chip_presets(const PresetLists& lists) {
  std::vector<const Preset*> chips;
  auto add = [&](std::string_view id) {
    // An id that is absent from the combined list adds no chip, so the result can be shorter than
    // six.
    if (const Preset* preset = find_preset(lists.combined, id)) chips.push_back(preset);
  };
  for (std::string_view id : kQuickBuiltinIds) add(id);
  const auto& local = lists.library.presets;
  // Local presets are looked up again by id in the combined list, so the returned pointers all
  // refer to one vector. A preset added to the library shows up here after refresh_preset_list has
  // run.
  for (std::size_t i = 0; i < std::min(local.size(), kQuickLocalCount); ++i) add(local[i].id);
  return chips;
}

std::string quick_picker_label(const PresetLists& lists, std::string_view card_selection,
                               Language language) {
  const Preset* preset = find_preset(lists.combined, card_selection);
  return preset ? preset_display_name(*preset, language)
                : lookup_translation_owned(language, "Custom setup");
}

UiMessage library_caption(const LocalPresetLibrary& library) {
  // A library without a path lives in memory, and its presets end with the session.
  return UiMessage::key(library.path ? "Custom presets stay on this device."
                                     : "Presets are in memory for this session.");
}

std::string proposed_preset_name(const std::vector<Preset>& combined, std::string_view selection,
                                 Language language) {
  const Preset* preset = find_preset(combined, selection);
  return preset ? preset_display_name(*preset, language)
                : lookup_translation_owned(language, "Custom preset");
}

bool save_dialog_offers_update(const std::vector<Preset>& combined, std::string_view selection) {
  const Preset* preset = find_preset(combined, selection);
  // Updating is offered for custom presets because update_custom_preset searches the local
  // library, which holds no built-in ones.
  return preset && preset->category == PresetCategory::Custom;
}

}  // namespace tunsel::app
