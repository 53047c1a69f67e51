// The preset actions of the sidebar, the preset browser and the save dialog: picking, using,
// saving, updating, deleting, reloading, exporting and importing presets, and switching the
// imposition view.
#include <algorithm>

#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/imposed_file_export.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {
namespace {

constexpr float kImpositionSidebarWidth = 338;
constexpr std::string_view kExportedPresetName = "tunsel-preset.json";

}  // namespace

// An unknown id leaves everything as it was. Otherwise the preset's setup fills the form, and an
// open list, an armed delete and a save dialog are dropped, since they belonged to the earlier
// selection.
void Viewer::select_preset_by_id(std::string_view id, std::uint8_t form) {
  const Preset* preset = find_preset(imposition.presets.combined, id);
  if (!preset) return;
  set_field_text(imposition.forms.at(form), preset->setup);
  imposition.select.open.reset();
  imposition.browser.delete_armed = false;
  imposition.browser.save_target.reset();
  if (form == 1) {
    imposition.browser_selection = std::string(id);
  } else {
    imposition.card_selection = std::string(id);
    // The card's preview depends on its setup, so it needs a new revision, and the imposition view
    // is brought up if hidden. A pick in the browser does neither until use_browser_preset.
    card_setup_changed();
    if (!imposition.imposition_view) toggle_imposition_view();
  }
  services_.redraw();
}

void Viewer::open_preset_browser() {
  // The browser works on its own copy of the card's setup and selection. Edits there reach the
  // card through use_browser_preset, and closing the browser leaves the card as it was.
  set_field_text(imposition.forms[1], imposition.card().setup);
  imposition.browser_selection = imposition.card_selection;
  const Preset* card = find_preset(imposition.presets.combined, imposition.card_selection);
  // A selection that is no longer in the list counts like a preset that is not custom, so the
  // browser then opens on Sra3.
  imposition.browser.category = card && card->category == PresetCategory::Custom
                                    ? PresetCategory::Custom
                                    : PresetCategory::Sra3;
  imposition.browser.open = true;
  imposition.browser.save_target.reset();
  imposition.select.open.reset();
  settings_card_open = false;
  export_card_open = false;
  services_.redraw();
}

void Viewer::close_preset_browser() {
  imposition.browser.open = false;
  imposition.browser.save_target.reset();
  imposition.select.open.reset();
  services_.redraw();
}

void Viewer::set_browser_category(PresetCategory category) {
  imposition.browser.category = category;
  services_.redraw();
}

void Viewer::set_browser_search(std::string text) {
  imposition.browser.search = std::move(text);
  services_.redraw();
}

void Viewer::use_browser_preset() {
  // A draft with an error is not taken over, and the browser stays open so that it can be
  // corrected.
  if (imposition.forms[1].error) return;
  set_field_text(imposition.forms[0], imposition.forms[1].setup);
  imposition.card_selection = imposition.browser_selection;
  card_setup_changed();
  imposition.browser.open = false;
  imposition.browser.save_target.reset();
  imposition.select.open.reset();
  services_.redraw();
  // The toggle is called only while the view is hidden; an unconditional call would switch off a
  // view already shown.
  if (!imposition.imposition_view) toggle_imposition_view();
}

void Viewer::toggle_imposition_view() {
  imposition.imposition_view = !imposition.imposition_view;
  if (imposition.imposition_view) {
    // Widens a narrow sidebar but never shrinks a wide one: 300 becomes 338, while 400 stays 400.
    // Hiding the view later does not restore the former width or sections.
    sidebar_width = std::max(sidebar_width, kImpositionSidebarWidth);
    sidebar_shown = true;
    // Leaves section 0 as the sole open section: the others are removed, and 0 is added if it was
    // not open before.
    std::erase_if(open_sections, [](std::uint8_t section) { return section != 0; });
    if (open_sections.empty()) open_sections.push_back(0);
  }
  services_.redraw();
}

void Viewer::open_save_preset_dialog(std::uint8_t form) {
  const std::string& selection =
      form == 0 ? imposition.card_selection : imposition.browser_selection;
  imposition.browser.preset_name =
      proposed_preset_name(imposition.presets.combined, selection, effective_language());
  // Holds the form number as well as marking the dialog open; save_preset_clicked reads it to
  // decide which setup to save and which selection to move.
  imposition.browser.save_target = form;
  services_.redraw();
}

void Viewer::set_preset_name(std::string text) { imposition.browser.preset_name = std::move(text); }

void Viewer::save_preset_clicked(bool update) {
  if (!imposition.browser.save_target) return;
  const std::uint8_t form = *imposition.browser.save_target;
  const SetupForm& source = imposition.forms.at(form);
  // Requested up front so that the early returns below, which set a status message, are drawn too.
  services_.redraw();
  if (source.error) {
    // This and the other failed paths leave save_target set, so the dialog stays open with the
    // typed name and the user can try again.
    imposition.imposition_status = source.error;
    return;
  }
  const std::string& selection =
      form == 0 ? imposition.card_selection : imposition.browser_selection;
  PresetLists& lists = imposition.presets;
  const Preset* selected = find_preset(lists.combined, selection);
  const std::string& name = imposition.browser.preset_name;
  // Kept as a separate string because selected points into the combined list, which
  // refresh_preset_list brings up to date before the id is used for the selection.
  std::string id;
  if (update) {
    if (!selected) {
      imposition.imposition_status = UiMessage::key("Select a preset.");
      return;
    }
    id = selected->id;
    if (auto updated = update_custom_preset(lists.library, id, name, source.setup); !updated) {
      imposition.imposition_status = std::move(updated.error());
      return;
    }
  } else {
    // The setup comes from the form, but the cutter is carried over from the selected preset; with
    // no selection the new preset has none.
    auto saved = save_new_preset(lists.library, name, source.setup,
                                 selected ? selected->cutter : std::nullopt);
    if (!saved) {
      imposition.imposition_status = std::move(saved.error());
      return;
    }
    id = saved->id;
  }
  // The library has changed by now, and find_preset searches the combined list, so that list must
  // be refreshed before the new id is selected.
  refresh_preset_list(lists);
  if (form == 1) {
    imposition.browser_selection = id;
    imposition.browser.category = PresetCategory::Custom;
  } else {
    imposition.card_selection = id;
  }
  imposition.browser.save_target.reset();
  // Without a library path there is no file to keep the preset in, and the message says that it
  // lasts for this session.
  imposition.imposition_status = UiMessage::key(
      lists.library.path ? "Preset saved on this device." : "Preset saved for this session.");
}

void Viewer::cancel_save_preset() {
  imposition.browser.save_target.reset();
  services_.redraw();
}

void Viewer::delete_selected_preset() {
  services_.redraw();
  // Deleting takes two calls: the first arms, the second deletes. Picking a preset in between
  // disarms it, so the confirmation cannot carry over to a different selection.
  if (!imposition.browser.delete_armed) {
    imposition.browser.delete_armed = true;
    return;
  }
  PresetLists& lists = imposition.presets;
  if (auto deleted = delete_custom_preset(lists.library, imposition.browser_selection); !deleted) {
    imposition.imposition_status = std::move(deleted.error());
    return;
  }
  refresh_preset_list(lists);
  // The deleted id can no longer stay selected, so the browser form moves to a fixed preset. The
  // same call clears delete_armed, and passing form 1 leaves the card's setup alone.
  select_preset_by_id("cards-90x50", 1);
  imposition.imposition_status = UiMessage::key("Preset deleted.");
}

void Viewer::reload_presets_clicked() {
  PresetLists& lists = imposition.presets;
  reload_presets(lists, lists.library.path);
  // A failed read must not read as a success: its message is the status line.
  imposition.imposition_status = lists.library.load_error
                                     ? *lists.library.load_error
                                     : UiMessage::key("Local presets reloaded.");
  services_.redraw();
}

void Viewer::export_preset_file() {
  const Preset* selected = find_preset(imposition.presets.combined, imposition.browser_selection);
  if (!selected || imposition.forms[1].error) return;
  Preset copy = *selected;
  // The file gets the setup as edited in the browser together with the other data of the selected
  // preset. The change is made on a copy, so the preset in the list keeps its saved setup.
  copy.setup = imposition.forms[1].setup;
  PresetFile file;
  file.presets.push_back(std::move(copy));
  auto text = serialize_preset_file(file);
  if (!text) return;
  // The text is complete before the dialog opens and moves into the callback, so edits made while
  // the user picks a path do not reach the file. A cancelled dialog leaves the status as it was.
  services_.ask_new_file_path(
      ".", std::string(kExportedPresetName),
      [this, text = std::move(*text)](std::optional<std::filesystem::path> path) {
        if (!path) return;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        export_preset_listener(write_output_file(*path, {bytes, text.size()}));
      });
}

void Viewer::export_preset_listener(std::expected<void, std::string> written) {
  imposition.imposition_status =
      written ? UiMessage::key("Preset exported.") : UiMessage::text(std::move(written.error()));
  services_.redraw();
}

// Takes the content of a file that has already been read, or the read error. A failed read or
// import ends with its message in the status line, before the list is refreshed or the category
// changes.
void Viewer::import_presets_task(std::expected<std::string, std::string> read) {
  services_.redraw();
  if (!read) {
    imposition.imposition_status = UiMessage::text(std::move(read.error()));
    return;
  }
  PresetLists& lists = imposition.presets;
  auto imported = import_preset_files(lists.library, *read);
  if (!imported) {
    imposition.imposition_status = std::move(imported.error());
    return;
  }
  refresh_preset_list(lists);
  imposition.browser.category = PresetCategory::Custom;
  // The number is the count returned by the import, so a result of 3 reads "Imported 3 presets."
  imposition.imposition_status =
      UiMessage::templ("Imported {0} presets.", std::vector{std::to_string(*imported)});
}

bool Viewer::preset_browser_modal() const {
  // The save dialog counts by itself, because it can be opened for the card's form while the
  // browser is closed.
  return imposition.browser.open || imposition.browser.save_target.has_value();
}

}  // namespace tunsel::app
