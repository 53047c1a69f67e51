/*
 * Drives the preset browser, its save dialog and the export and import of preset files through a
 * Viewer, with file dialogs answered by the test. The first tests check pure functions for
 * geometry, rows and captions; the rest follow user actions. Form 0 is the card in the sidebar and
 * form 1 is the browser's draft: opening the browser fills the draft from the card, edits stay in
 * the draft, and using it copies the draft back. Saved presets go to presets.json beside the
 * settings file, or stay in memory when no settings folder is set.
 */
#include <gtest/gtest.h>

#include "support/factory_setup.h"
#include "support/temp_folder.h"
#include "support/viewer_fixture.h"
#include "tunsel-app/imposition/builtin_presets.h"
#include "tunsel-app/imposition/preset_browser.h"

namespace tunsel::app {
namespace {

constexpr Language kEn = Language::English;

// A test that skips with_settings_folder() gets a library without a file, which is how the
// in-memory case is reached.
struct PresetFixture : testing::ViewerFixture {
  std::filesystem::path folder;
  std::filesystem::path presets_json() const { return folder / "presets.json"; }
  // Settings in a scratch folder, so the library has a file.
  void with_settings_folder() {
    folder = testing::fresh_folder("preset_actions");
    viewer.set_settings_folder(Settings{}, folder / "settings.json", std::nullopt);
  }
  ImpositionPanel& panel() { return viewer.imposition; }
};

// The rows are pointers, so the presets they point to must still be alive here. Copying the ids
// out gives values that can be compared.
std::vector<std::string> row_ids(const std::vector<const Preset*>& rows) {
  std::vector<std::string> ids;
  for (const Preset* row : rows) ids.push_back(row->id);
  return ids;
}

TEST(PresetBrowser, GeometryAndWidthClasses) {
  struct Case {
    float w, h;
    float width, height;
    bool column, preview;
    float list;
  };
  // The browser leaves 32 of the width and 116 of the height: 1000 by 700 gives 968 by 584. Limits
  // then apply: 1000 high would give 884 but stops at 820, 300 high would give 184 but stays at
  // 220, and 200 wide would give 168 but stays at 300. In that last case left is (200 - 300) / 2 =
  // -50, so the browser reaches past both edges of the window.
  for (const Case c :
       {Case{1000, 700, 968, 584, true, false, 255}, Case{1132, 1000, 1100, 820, true, true, 255},
        Case{900, 300, 868, 220, false, false, 205}, Case{200, 900, 300, 784, false, false, 205}}) {
    const BrowserGeometry g = preset_browser_geometry(c.w, c.h);
    EXPECT_EQ(g.width, c.width) << c.w;
    EXPECT_EQ(g.height, c.height) << c.h;
    EXPECT_EQ(g.left, (c.w - c.width) / 2);
    EXPECT_EQ(g.category_column, c.column) << c.w;
    EXPECT_EQ(g.preview_column, c.preview) << c.w;
    EXPECT_EQ(g.list_width, c.list) << c.w;
  }
  // Left is (1200 - 430) / 2 = 385. In the window only 100 high, the top is held at 10.
  const DialogGeometry d = save_preset_dialog_geometry(1200, 900);
  EXPECT_EQ(d.width, 430);
  EXPECT_EQ(d.left, 385);
  EXPECT_EQ(d.top, 345);
  EXPECT_EQ(save_preset_dialog_geometry(300, 100).top, 10);
}

TEST(PresetBrowser, ListsAndEditorTexts) {
  const std::vector<Preset> combined = builtin_presets();
  // The search ignores case: "55X" finds ids written with a small x.
  EXPECT_EQ(row_ids(browser_rows(combined, PresetCategory::Cards, "55X", kEn)),
            (std::vector<std::string>{"cards-55x85", "cards-55x91"}));
  EXPECT_TRUE(browser_rows(combined, PresetCategory::Custom, "", kEn).empty());
  // The category alone decides the text: an empty custom list tells the user how to fill it, any
  // other speaks of the search.
  EXPECT_EQ(browser_empty_text(PresetCategory::Custom, kEn),
            "No custom presets yet. Save your setup, or import a preset file.");
  EXPECT_EQ(browser_empty_text(PresetCategory::A, kEn), "No presets match this search.");

  const BrowserEditorTexts none = browser_editor_texts(combined, "", default_setup(), kEn);
  EXPECT_EQ(none.title, "Choose a preset");
  EXPECT_EQ(none.use_label, "Use preset");
  EXPECT_FALSE(none.note.has_value());
  EXPECT_FALSE(none.delete_shown);

  // A factory job links its template; a cutter reference links the fixed manual, never the
  // text the preset carries.
  const app::Setup factory = testing::factory_setup(220);
  // The setup is passed beside the selected id because the editor describes the draft, which may
  // differ from the preset it started from.
  const BrowserEditorTexts job = browser_editor_texts(combined, "cards-90x50", factory, kEn);
  EXPECT_EQ(job.origin, "Published factory layout · fixed cutting geometry");
  EXPECT_EQ(job.use_label, "Use factory layout");
  ASSERT_TRUE(job.note.has_value());
  EXPECT_EQ(job.note->address, pdf::impose::aerocut_factory_job(220)->template_link);

  std::vector<Preset> with_custom = combined;
  with_custom.push_back(Preset{"custom-1", "Sized", PresetCategory::Custom, default_setup(),
                               CutterReference{"Uchida AeroCut X", 220, "https://evil.example"}});
  const BrowserEditorTexts size =
      browser_editor_texts(with_custom, "custom-1", default_setup(), kEn);
  // A cutter reference on a custom preset gives only a size, so the button offers a starting point
  // and the note says what is left out.
  EXPECT_EQ(size.origin, "Custom preset · saved locally");
  EXPECT_EQ(size.use_label, "Use size as starting point");
  EXPECT_TRUE(size.delete_shown);
  ASSERT_TRUE(size.note.has_value());
  EXPECT_EQ(size.note->address, kCutterManualAddress);
  EXPECT_EQ(size.note->text,
            "Uchida AeroCut X · job 220: size reference. Factory offsets and barcode are not "
            "included.");
  EXPECT_EQ(draft_positions_caption(default_setup(), kEn).ends_with(" positions"), true);
  // A 900 by 900 item does not fit the sheet, so the caption says so instead of giving a count of
  // positions.
  app::Setup huge = default_setup();
  huge.item = {900, 900};
  EXPECT_EQ(draft_positions_caption(huge, kEn), "Layout does not fit");
}

// Goes through one visit after another on the same viewer, so each block relies on the card and
// draft the last one left.
TEST(PresetActions, BrowserOpensOnTheCardAndUsesTheDraft) {
  PresetFixture f;
  Viewer& v = f.viewer;
  // Sections and width start away from the values expected after the draft is used, so the later
  // checks show a real change.
  v.open_sections = {1, 2, 3};
  v.sidebar_width = 272;
  v.open_preset_browser();
  EXPECT_TRUE(v.preset_browser_modal());
  EXPECT_EQ(f.panel().browser.category, PresetCategory::Sra3);
  EXPECT_EQ(f.panel().browser_selection, "cards-90x50");

  // The second argument picks the form: 1 loads the preset into the draft, and the card keeps its
  // 90 by 50 item until the draft is used.
  v.select_preset_by_id("cards-55x85", 1);
  EXPECT_EQ(f.panel().forms[1].setup.item, (std::array<double, 2>{55, 85}));
  EXPECT_EQ(f.panel().card().setup.item, (std::array<double, 2>{90, 50}));
  // An unknown id changes nothing; the selection stays on the preset chosen before.
  v.select_preset_by_id("no-such-preset", 1);
  EXPECT_EQ(f.panel().browser_selection, "cards-55x85");

  // Using the draft does more than copy it: the browser closes, the imposition view is shown, only
  // section 0 stays open and the sidebar widens to 338.
  v.use_browser_preset();
  EXPECT_FALSE(v.preset_browser_modal());
  EXPECT_EQ(f.panel().card_selection, "cards-55x85");
  EXPECT_EQ(f.panel().card().setup.item, (std::array<double, 2>{55, 85}));
  EXPECT_TRUE(f.panel().imposition_view);
  EXPECT_EQ(v.open_sections, (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(v.sidebar_width, 338);

  // A chip keeps the view shown; the browser discards an earlier visit's edits.
  v.select_preset_by_id("cards-90x50", 0);
  EXPECT_TRUE(f.panel().imposition_view);
  v.open_preset_browser();
  // Text that is no number puts an error on form 1. It outlives closing the browser and is cleared
  // by the next opening, which loads the draft afresh.
  v.edit_imposition_field(1, 6, "nope");
  v.use_browser_preset();  // refused while the draft has an error
  EXPECT_TRUE(v.preset_browser_modal());
  v.close_preset_browser();
  v.open_preset_browser();
  EXPECT_FALSE(f.panel().forms[1].error.has_value());
  // Closing the cards has to close the browser as well, or it would stay modal.
  v.close_cards();
  EXPECT_FALSE(v.preset_browser_modal());
}

// Follows one preset from saving to deletion with a real file, including a change made to that
// file from outside.
TEST(PresetActions, SaveUpdateAndDelete) {
  PresetFixture f;
  f.with_settings_folder();
  Viewer& v = f.viewer;
  v.open_save_preset_dialog(0);
  EXPECT_EQ(f.panel().browser.preset_name,
            preset_display_name(*find_preset(f.panel().presets.combined, "cards-90x50"), kEn));
  // The card still has a built-in preset selected, and only a custom one can be updated.
  EXPECT_FALSE(save_dialog_offers_update(f.panel().presets.combined, f.panel().card_selection));
  v.set_preset_name("Shop cards");
  // The argument tells saving from updating: false adds a new preset, true overwrites the selected
  // one.
  v.save_preset_clicked(false);
  EXPECT_FALSE(f.panel().browser.save_target.has_value());
  EXPECT_EQ(f.panel().card_selection, "custom-1");
  EXPECT_EQ(f.panel().imposition_status, UiMessage::key("Preset saved on this device."));
  EXPECT_EQ(library_caption(f.panel().presets.library),
            UiMessage::key("Custom presets stay on this device."));
  // Kept so that the good file can be put back after the broken one below.
  const std::string saved = testing::read_text(f.presets_json());

  // An outside change is refused and keeps the dialog open.
  testing::write_text(f.presets_json(), saved + " ");
  v.open_save_preset_dialog(0);
  v.save_preset_clicked(true);
  EXPECT_TRUE(f.panel().browser.save_target.has_value());
  // The outside version must survive the refused save byte for byte.
  EXPECT_EQ(testing::read_text(f.presets_json()), saved + " ");

  // Reload: success says so; a broken file shows its own error.
  v.reload_presets_clicked();
  EXPECT_EQ(f.panel().imposition_status, UiMessage::key("Local presets reloaded."));
  testing::write_text(f.presets_json(), "{ broken");
  v.reload_presets_clicked();
  ASSERT_TRUE(f.panel().presets.library.load_error.has_value());
  EXPECT_EQ(f.panel().imposition_status, f.panel().presets.library.load_error);
  // The good file has to be restored and loaded again before the deletion below, which needs
  // custom-1 in the library.
  testing::write_text(f.presets_json(), saved);
  v.reload_presets_clicked();

  // The browser lands on "My presets" for a custom card preset; delete needs two presses.
  v.open_preset_browser();
  EXPECT_EQ(f.panel().browser.category, PresetCategory::Custom);
  v.delete_selected_preset();
  EXPECT_TRUE(f.panel().browser.delete_armed);
  // 34 built-in presets and one custom one make 35. The first press only arms the deletion, so the
  // count has not changed yet.
  EXPECT_EQ(f.panel().presets.combined.size(), 35u);
  v.delete_selected_preset();
  EXPECT_EQ(f.panel().presets.combined.size(), 34u);
  // With its preset gone, the selection falls back to cards-90x50.
  EXPECT_EQ(f.panel().browser_selection, "cards-90x50");
  EXPECT_FALSE(f.panel().browser.delete_armed);
  EXPECT_EQ(f.panel().imposition_status, UiMessage::key("Preset deleted."));

  // Saved from the draft: the browser's selection, under "My presets".
  v.set_browser_category(PresetCategory::A);
  v.open_save_preset_dialog(1);
  v.set_preset_name("Draft");
  v.save_preset_clicked(false);
  // The number is free again after the deletion, so the new preset is custom-1 too.
  EXPECT_EQ(f.panel().browser_selection, "custom-1");
  EXPECT_EQ(f.panel().browser.category, PresetCategory::Custom);
}

// The dialog has to stay open after each refusal, so that the user can correct the entry and press
// again.
TEST(PresetActions, SaveRefusalsKeepTheDialog) {
  PresetFixture f;  // no settings folder
  Viewer& v = f.viewer;
  v.open_save_preset_dialog(0);
  v.save_preset_clicked(true);  // a built-in preset is no custom one to update
  EXPECT_TRUE(f.panel().imposition_status.has_value());
  EXPECT_TRUE(f.panel().browser.save_target.has_value());
  // With nothing selected there is no preset to take a name from or to update: the dialog offers
  // "Custom preset", and updating asks for a selection.
  f.panel().card_selection.clear();
  v.open_save_preset_dialog(0);
  EXPECT_EQ(f.panel().browser.preset_name, "Custom preset");
  v.save_preset_clicked(true);
  EXPECT_EQ(f.panel().imposition_status, UiMessage::key("Select a preset."));
  EXPECT_TRUE(f.panel().browser.save_target.has_value());
  // An empty name is refused with a message; the same open dialog then takes "Memo".
  v.set_preset_name("");
  v.save_preset_clicked(false);
  EXPECT_TRUE(f.panel().browser.save_target.has_value());
  EXPECT_TRUE(f.panel().imposition_status.has_value());
  v.set_preset_name("Memo");
  v.save_preset_clicked(false);
  // Without a file the save still succeeds, but the message must tell the user that the preset
  // lasts only for this session.
  EXPECT_EQ(f.panel().imposition_status, UiMessage::key("Preset saved for this session."));
  EXPECT_EQ(library_caption(f.panel().presets.library),
            UiMessage::key("Presets are in memory for this session."));
}

TEST(PresetActions, ExportWritesTheDraftAndImportLandsOnMyPresets) {
  PresetFixture f;
  f.with_settings_folder();
  Viewer& v = f.viewer;
  v.open_preset_browser();
  // Field 6 of the form is the bleed, as the exported setup shows below. The edit is in the draft
  // alone, so finding 2 in the file proves that the draft was exported and not the stored preset.
  v.edit_imposition_field(1, 6, "2");
  // This only opens the dialog; the file is written when the answer arrives through
  // new_file_answer.
  v.export_preset_file();
  ASSERT_EQ(f.services.new_file_dialogs.size(), 1u);
  EXPECT_EQ(f.services.new_file_dialogs[0].second, "tunsel-preset.json");
  const auto target = f.folder / "exported.json";
  f.services.new_file_answer(target);
  EXPECT_EQ(f.panel().imposition_status, UiMessage::key("Preset exported."));
  const std::string text = testing::read_text(target);
  // Reads the file with the loader the program uses, so export and import have to agree on the
  // format. The id stays that of the preset the draft began from.
  const auto file = load_preset_file(text);
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->presets.size(), 1u);
  EXPECT_EQ(file->presets[0].id, "cards-90x50");
  EXPECT_EQ(file->presets[0].setup.bleed, 2);

  // Exporting again to that name leaves the file as it was.
  v.export_preset_file();
  f.services.new_file_answer(target);
  EXPECT_EQ(testing::read_text(target), text);
  ASSERT_TRUE(f.panel().imposition_status.has_value());
  EXPECT_TRUE(
      localize_message(*f.panel().imposition_status, kEn).starts_with("Choose a new file."));

  // Moves off Custom first, so that the import is what brings the category there.
  v.set_browser_category(PresetCategory::Sra3);
  v.import_presets_task(text);
  EXPECT_EQ(localize_message(*f.panel().imposition_status, kEn), "Imported 1 presets.");
  EXPECT_EQ(f.panel().browser.category, PresetCategory::Custom);
  // The imported preset carries the id of a built-in one, yet it is added beside it: 34 become 35,
  // and nothing is replaced.
  EXPECT_EQ(f.panel().presets.combined.size(), 35u);
  // A file that could not be read arrives as an error, and its text is shown as it is.
  v.import_presets_task(std::unexpected(std::string("No such file")));
  EXPECT_EQ(localize_message(*f.panel().imposition_status, kEn), "No such file");
  // An empty array is valid JSON but adds no preset, so the library keeps its 35.
  v.import_presets_task(std::string("[]"));
  EXPECT_EQ(f.panel().presets.combined.size(), 35u);
}

}  // namespace
}  // namespace tunsel::app
