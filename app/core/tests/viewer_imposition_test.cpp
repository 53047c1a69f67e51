/*
 * Drives the viewer's imposition view from form edits through delayed previews to saved files,
 * without a window. A frame starts a wait, the fired timer turns it into a preview task if its key
 * is still current, and the fixture runs the real preview job and hands the result back. Later
 * steps build on that stored preview: the sheet's placement, paging and the export of the imposed
 * PDF. The tests therefore keep to the order frame, timers, answer. The last tests check the file
 * writer, the suggested names and the texts of the view directly.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/viewer_fixture.h"
#include "tunsel-app/imposition/imposed_file_export.h"
#include "tunsel-app/imposition/imposition_view_text.h"

namespace tunsel::app {
namespace {

using testing::ViewerFixture;

// Adds the steps between a frame and a finished preview to the viewer fixture. jobs_imposed counts
// the answered previews that had to lay the sheets out from the start.
struct ImpositionFixture : ViewerFixture {
  int jobs_imposed = 0;

  // Runs the newest preview task as the window would, with a stand-in image.
  void answer_preview() {
    ASSERT_FALSE(services.imposition_previews.empty());
    const ImpositionPreviewTask task = services.imposition_previews.back();
    // A task with parts to reuse only needs another sheet page of a layout that already exists, so
    // it does not count.
    if (!task.reuse) ++jobs_imposed;
    auto parts = imposition_preview_job(task.setup, task.document, task.key.sheet_page, task.reuse,
                                        task.cmyk_profile);
    ASSERT_TRUE(parts.has_value()) << parts.error();
    // The task's own key goes back with the result, which lets the viewer compare it with the
    // setup it has now.
    viewer.store_imposition_preview(
        task.key, ImpositionPreviewOutcome{std::move(parts), testing::fake_image(10, 10)});
  }
  // One frame, then the wait of every task it started.
  void frame_and_wait() {
    // The frame only starts the wait. The preview task exists after the timers have fired, so a
    // test that calls frame() alone finds no task yet.
    frame();
    services.fire_timers();
  }
};

// Covers the three ways to a preview: a stale wait that is dropped, a new layout, and another page
// of the same layout.
TEST(ViewerImposition, ABurstOfEditsImposesOnceAndPagingReuses) {
  ImpositionFixture f;
  // 255.1181 × 141.7323 points are 90 × 50 mm, the finished size of the default layout.
  f.open("cards.pdf", 3, 255.1181, 141.7323);
  f.viewer.set_imposition_view(true);
  f.frame();
  ASSERT_EQ(f.services.timers.size(), 1u);
  for (const char* bleed : {"2", "2.5", "1"}) {
    // Field 6 of the first group is the bleed, as the setup read below shows. These edits change
    // the key while the first wait goes on, and they must not start waits of their own.
    f.viewer.edit_imposition_field(0, 6, bleed);
    f.frame();
  }
  EXPECT_EQ(f.services.timers.size(), 1u);  // the first task still waits
  f.services.fire_timers();
  EXPECT_TRUE(f.services.imposition_previews.empty());  // its key went stale
  // Dropping the stale wait also clears the pending mark. If it stayed set, no later frame could
  // start a preview.
  EXPECT_FALSE(f.viewer.imposition.preview_pending.has_value());

  // The next frame starts a new wait for the last value typed. The bleeds 2 and 2.5 are never laid
  // out.
  f.frame_and_wait();
  ASSERT_EQ(f.services.imposition_previews.size(), 1u);
  EXPECT_EQ(f.services.imposition_previews[0].setup.bleed, 1);
  f.answer_preview();
  EXPECT_TRUE(f.viewer.imposition_preview_current());
  // A new layout asks for the sheet to be centred again, since its size may have changed.
  EXPECT_TRUE(f.viewer.imposition.recenter_sheet_view);
  f.frame();
  EXPECT_TRUE(f.services.timers.empty());  // a current preview asks for nothing

  // Cleared by hand, so the check after paging shows that turning to another sheet leaves the
  // user's position alone.
  f.viewer.imposition.recenter_sheet_view = false;
  f.viewer.set_preview_sheet(1);
  f.frame_and_wait();
  ASSERT_EQ(f.services.imposition_previews.size(), 2u);
  EXPECT_TRUE(f.services.imposition_previews[1].reuse.has_value());
  f.answer_preview();
  EXPECT_FALSE(f.viewer.imposition.recenter_sheet_view);

  f.viewer.edit_imposition_field(0, 6, "3");
  f.frame_and_wait();
  ASSERT_EQ(f.services.imposition_previews.size(), 3u);
  // The bleed changes the layout itself, so nothing of the old result may be used again.
  EXPECT_FALSE(f.services.imposition_previews[2].reuse.has_value());
  f.answer_preview();
  EXPECT_TRUE(f.viewer.imposition.recenter_sheet_view);
  // Three previews, two layouts: the one in the middle only turned the page.
  EXPECT_EQ(f.jobs_imposed, 2);
}

TEST(ViewerImposition, TheSheetViewZoomsAndPansApartFromThePage) {
  ImpositionFixture f;
  f.open("card.pdf", 2, 255.1181, 141.7323);
  f.answer_overview();
  // A copy of the page's view, taken before the sheet view opens, to compare with after all the
  // movements.
  const ViewState page_view = f.viewer.view().view;
  f.viewer.set_imposition_view(true);
  // The viewport starts at (300, 120) in the window and is 700 × 600 pixels large. Pointer
  // positions are in window pixels, while the sheet's placement counts from the viewport's corner.
  f.viewer.set_sheet_canvas_bounds(Box{300, 120, 700, 600});
  f.frame_and_wait();
  EXPECT_FALSE(f.viewer.sheet_placement().has_value());  // no sheet yet
  f.answer_preview();
  // The stored preview only asks for centring. This frame does the fitting.
  f.frame();
  // The SRA3 sheet, 907.09 × 1275.59 pt, fitted into the viewport and centred.
  const ViewState& sheet = f.viewer.imposition.sheet_view;
  // The height decides, as 600 / 1275.59 is less than 700 / 907.09. At 0.43 the sheet is about 390
  // × 548.5 pixels, which leaves some 26 pixels above and below.
  EXPECT_FLOAT_EQ(sheet.zoom, 0.43f);
  auto placed = *f.viewer.sheet_placement();
  EXPECT_NEAR(placed.width, 907.09 * 0.43, 0.01);
  EXPECT_NEAR(placed.x, (700 - placed.width) / 2, 0.01);
  EXPECT_NEAR(placed.y, (600 - placed.height) / 2, 0.01);

  // Zoom, pan and the wheel move the sheet; the page's view stays as it was.
  f.viewer.zoom_in();
  EXPECT_FLOAT_EQ(sheet.zoom, 0.5f);
  // Zooming by hand leaves the fit mode. Otherwise the next frame would fit the sheet again and
  // undo the zoom.
  EXPECT_EQ(f.viewer.active_view().fit_mode, FitMode::Free);
  f.viewer.begin_pan({500, 400, true});
  f.viewer.pointer_move({540, 430, true});
  f.viewer.pointer_release();
  // The pointer went from (500, 400) to (540, 430), and the sheet follows by the same 40 and 30
  // pixels.
  EXPECT_FLOAT_EQ(sheet.scroll_x, 40);
  EXPECT_FLOAT_EQ(sheet.scroll_y, 30);
  EXPECT_TRUE(f.services.samples.empty());  // the sheet has no inks to read
  placed = *f.viewer.sheet_placement();
  // A spot 100 pixels right of the sheet's corner and 60 below it, given in window pixels. At zoom
  // 0.5 that is the point (200, 120) on the sheet.
  const float px = 300 + static_cast<float>(placed.x) + 100;
  const float py = 120 + static_cast<float>(placed.y) + 60;
  f.viewer.zoom_by_wheel(WheelEvent{{px, py, false, false, true, false}, 0, 120, false});
  EXPECT_GT(sheet.zoom, 0.5f);
  placed = *f.viewer.sheet_placement();
  // The point under the pointer must stay there while the zoom changes. Divided by the new zoom,
  // its distance from the new corner has to be 200 and 120 points again.
  EXPECT_NEAR((px - 300 - placed.x) / sheet.zoom, 100 / 0.5, 0.05);
  EXPECT_NEAR((py - 120 - placed.y) / sheet.zoom, 60 / 0.5, 0.05);
  EXPECT_FLOAT_EQ(f.viewer.view().view.zoom, page_view.zoom);
  EXPECT_EQ(f.viewer.view().view.fit_mode, page_view.fit_mode);
  EXPECT_FLOAT_EQ(f.viewer.view().view.scroll_x, page_view.scroll_x);

  // Fit width shows the sheet's top edge 24 px inside the viewport.
  f.viewer.fit_width();
  f.frame();
  // 907.09 × 0.715 is about 649 pixels of the 700 available. The sheet is then about 912 pixels
  // high, more than the viewport, so it starts at the top instead of being centred.
  EXPECT_FLOAT_EQ(sheet.zoom, 0.715f);
  EXPECT_NEAR(f.viewer.sheet_placement()->y, 24, 0.01);

  // Out of the view the keys zoom the page again.
  f.viewer.set_imposition_view(false);
  f.viewer.zoom_in();
  EXPECT_FLOAT_EQ(sheet.zoom, 0.715f);
  EXPECT_EQ(f.viewer.view().view.fit_mode, FitMode::Free);
}

// A refused setup would be refused again, so its key is remembered. Without that, the frames that
// follow would start the same failing job over and over.
TEST(ViewerImposition, ARefusedKeyIsNotTriedAgain) {
  ImpositionFixture f;
  f.open("cards.pdf");
  f.viewer.set_imposition_view(true);
  f.frame_and_wait();
  ASSERT_EQ(f.services.imposition_previews.size(), 1u);
  const PreviewKey key = f.services.imposition_previews[0].key;
  // Hands back an error and no image, as a job that could not lay out the sheets would.
  f.viewer.store_imposition_preview(key, ImpositionPreviewOutcome{std::unexpected("refused"), {}});
  ASSERT_TRUE(f.viewer.imposition.imposition_status.has_value());
  EXPECT_EQ(localize_message(*f.viewer.imposition.imposition_status, Language::English), "refused");
  f.frame_and_wait();
  f.frame_and_wait();
  EXPECT_EQ(f.services.imposition_previews.size(), 1u);

  f.viewer.edit_imposition_field(0, 7, "8");
  // The edit alone removes the old message, before a frame has run, since the message belonged to
  // the former setup.
  EXPECT_FALSE(f.viewer.imposition.imposition_status.has_value());
  f.frame_and_wait();
  EXPECT_EQ(f.services.imposition_previews.size(), 2u);

  // A form with an error shows no preview and starts none.
  f.viewer.edit_imposition_field(0, 0, "wide");
  f.frame_and_wait();
  EXPECT_EQ(f.services.imposition_previews.size(), 2u);
}

// Follows one export at a time from the dialog to the file. saving_imposed_file is raised when the
// dialog opens and falls when the dialog is closed without a path or the save has ended,
// successfully or not.
TEST(ViewerImposition, ExportsAskForANewFileOnceAtATime) {
  ImpositionFixture f;
  // A tab without a path, so the suggestion falls back to "document" in the working folder instead
  // of using the tab's title.
  f.viewer.add_document_tab("memory.pdf", std::nullopt, testing::pages_pdf(2, 255.1181, 141.7323));
  f.viewer.set_imposition_view(true);
  f.frame_and_wait();
  // The export saves the PDF of the current preview, so a preview has to be stored first.
  f.answer_preview();

  f.viewer.export_imposed_file(ImposedFileKind::ImposedPdf);
  ASSERT_EQ(f.services.new_file_dialogs.size(), 1u);
  EXPECT_EQ(f.services.new_file_dialogs[0].first, ".");
  EXPECT_EQ(f.services.new_file_dialogs[0].second, "document-imposed.pdf");
  EXPECT_TRUE(f.viewer.imposition.saving_imposed_file);
  f.viewer.export_imposed_file(ImposedFileKind::CutGuide);  // the first dialog is still open
  EXPECT_EQ(f.services.new_file_dialogs.size(), 1u);
  // No path means the dialog was given up. The flag must fall here too, or no later export could
  // open its dialog.
  f.services.new_file_answer(std::nullopt);
  EXPECT_FALSE(f.viewer.imposition.saving_imposed_file);
  EXPECT_TRUE(f.services.imposed_saves.empty());

  const auto folder = testing::fresh_folder("viewer_imposition");
  f.viewer.export_imposed_file(ImposedFileKind::ImposedPdf);
  f.services.new_file_answer(folder / "out.pdf");
  ASSERT_EQ(f.services.imposed_saves.size(), 1u);
  const ImposedFileSaveTask& task = f.services.imposed_saves[0];
  EXPECT_FALSE(task.report.has_value());
  // The save takes the PDF the preview already made, so the file holds what was shown and nothing
  // is laid out a second time.
  EXPECT_EQ(task.imposed_pdf, f.viewer.imposition.imposition_preview->result.imposed_pdf);
  // Runs the real save job on the spot and hands its result to the viewer, in place of the window.
  f.viewer.finish_imposed_file_export(
      task.kind, task.path, export_imposed_file_job(task.path, task.report, task.imposed_pdf));
  ASSERT_TRUE(std::holds_alternative<export_state::Done>(f.viewer.export_state()));
  EXPECT_EQ(localize_message(std::get<export_state::Done>(f.viewer.export_state()).message,
                             Language::English),
            "Imposed PDF saved.");
  EXPECT_EQ(testing::read_text(folder / "out.pdf").size(), task.imposed_pdf->size());

  // The same path once more. The file exists by now, so the job refuses it, and the reason appears
  // as the imposition status.
  f.viewer.export_imposed_file(ImposedFileKind::ImposedPdf);
  f.services.new_file_answer(folder / "out.pdf");
  const ImposedFileSaveTask& again = f.services.imposed_saves.back();
  f.viewer.finish_imposed_file_export(
      again.kind, again.path, export_imposed_file_job(again.path, again.report, again.imposed_pdf));
  ASSERT_TRUE(f.viewer.imposition.imposition_status.has_value());
  EXPECT_TRUE(localize_message(*f.viewer.imposition.imposition_status, Language::English)
                  .starts_with("Choose a new file. " + (folder / "out.pdf").string() + ": "));
  EXPECT_FALSE(f.viewer.imposition.saving_imposed_file);

  // A free grid has no cut plan, so there is no cut guide to save.
  app::Setup free_grid = default_setup();
  free_grid.finishing = FinishingMode::Free;
  set_field_text(f.viewer.imposition.card(), free_grid);
  // The form's text was changed directly, past edit_imposition_field(), so the viewer has to be
  // told that the setup is a different one.
  f.viewer.card_setup_changed();
  f.frame_and_wait();
  f.answer_preview();
  const std::size_t dialogs = f.services.new_file_dialogs.size();
  // The count was taken just before, so an unchanged number means the request ended without asking
  // for a path.
  f.viewer.export_imposed_file(ImposedFileKind::CutGuide);
  EXPECT_EQ(f.services.new_file_dialogs.size(), dialogs);
}

// The preset file is found through the folder of the settings file. The combined list has the 34
// built-in presets first and the user's own after them, hence 35 with one custom preset.
TEST(ViewerImposition, PresetsComeFromBesideTheSettings) {
  ImpositionFixture f;
  const auto folder = testing::fresh_folder("viewer_imposition");
  PresetFile file;
  file.presets.push_back(
      Preset{"custom-1", "Mine", PresetCategory::Custom, default_setup(), std::nullopt});
  testing::write_text(folder / "presets.json", serialize_preset_file(file).value());
  f.viewer.set_settings_folder(Settings{}, folder / "settings.json", std::nullopt);
  EXPECT_EQ(f.viewer.imposition.presets.library.path, folder / "presets.json");
  ASSERT_EQ(f.viewer.imposition.presets.combined.size(), 35u);
  EXPECT_EQ(f.viewer.imposition.presets.combined.back().name, "Mine");
  // Without a settings path there is no preset file either, and the custom preset leaves the list
  // again.
  f.viewer.set_settings_folder(Settings{}, std::nullopt, std::nullopt);
  EXPECT_FALSE(f.viewer.imposition.presets.library.path.has_value());
  EXPECT_EQ(f.viewer.imposition.presets.combined.size(), 34u);
}

// The imposed save and the ordinary export exclude each other. As long as the imposed dialog is
// open, choosing an export path opens no second one.
TEST(ViewerImposition, AnImposedSaveHoldsTheExportCard) {
  ImpositionFixture f;
  f.open("cards.pdf", 2, 255.1181, 141.7323);
  f.viewer.set_imposition_view(true);
  f.frame_and_wait();
  f.answer_preview();
  f.viewer.export_imposed_file(ImposedFileKind::ImposedPdf);
  ASSERT_TRUE(f.viewer.imposition.saving_imposed_file);
  EXPECT_EQ(f.services.new_file_dialogs.at(0).first, "/docs");
  EXPECT_EQ(f.services.new_file_dialogs.at(0).second, "cards-imposed.pdf");
  f.viewer.choose_export_path(ExportSettings{});
  EXPECT_TRUE(f.services.save_dialogs.empty());
}

// Relies on fresh_folder() starting empty, because the last check counts what is in the folder.
TEST(ImposedFileExport, WritesOnlyNewCompleteFiles) {
  const auto folder = testing::fresh_folder("imposed_file_export");
  const std::vector<std::uint8_t> bytes{'%', 'P', 'D', 'F'};
  ASSERT_TRUE(write_output_file(folder / "a.pdf", bytes).has_value());
  EXPECT_EQ(testing::read_text(folder / "a.pdf"), "%PDF");

  testing::write_text(folder / "b.pdf", "keep");
  auto refused = write_output_file(folder / "b.pdf", bytes);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Choose a new file. " + (folder / "b.pdf").string() + ": File exists");
  EXPECT_EQ(testing::read_text(folder / "b.pdf"), "keep");

  // The third argument takes the place of the system's write call. Like that call, it sets errno
  // and returns -1, and the errno becomes the text of the error.
  auto failed =
      write_output_file(folder / "c.pdf", bytes, [](int, const void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
      });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Input/output error");
  // Nothing stands where the failed file was to go, nor beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(ImposedFileExport, SuggestedNames) {
  auto named =
      suggested_imposed_file(std::filesystem::path("/jobs/report.pdf"), ImposedFileKind::CutGuide);
  EXPECT_EQ(named.folder, "/jobs");
  EXPECT_EQ(named.name, "report-cut-guide.pdf");
  // A bare file name has an empty parent path, which is turned into "." so that the dialog gets a
  // folder.
  auto bare =
      suggested_imposed_file(std::filesystem::path("report.pdf"), ImposedFileKind::ImposedPdf);
  EXPECT_EQ(bare.folder, ".");
  EXPECT_EQ(bare.name, "report-imposed.pdf");
}

}  // namespace
}  // namespace tunsel::app

namespace tunsel::app {
namespace {

// Follows the texts through the life of a preview: no document, waiting, current, and a form with
// an error. The plan is made again for each reading, since it describes the form at that moment.
TEST(ImpositionViewText, TitleSheetPagesAndStatusBox) {
  ImpositionFixture f;
  constexpr Language kEn = Language::English;
  {
    const ImpositionViewTexts none = imposition_view_texts(f.viewer, plan_open_document(f.viewer));
    EXPECT_EQ(none.title, "SRA3 · 320 × 450 mm");
    EXPECT_EQ(none.sheet_page, "Sheet page 0 / 0");
    EXPECT_EQ(none.status_box, "Open a PDF to preview this layout.");
    EXPECT_EQ(none.footer, "Imposition preview · finished 90 × 50 mm · source PDF is kept");
  }
  f.open("card.pdf", 2, 255.1181, 141.7323);
  f.viewer.toggle_imposition_view();
  ImpositionViewTexts texts = imposition_view_texts(f.viewer, plan_open_document(f.viewer));
  // The number of sheet pages comes from the plan, so it is known before the first preview has
  // been made.
  EXPECT_EQ(texts.sheet_page, "Sheet page 1 / 2");
  EXPECT_TRUE(texts.stale);
  EXPECT_EQ(texts.status_box, "Preparing sheet preview…");
  f.frame_and_wait();
  f.answer_preview();
  texts = imposition_view_texts(f.viewer, plan_open_document(f.viewer));
  EXPECT_FALSE(texts.stale);
  EXPECT_FALSE(texts.status_box.has_value());

  f.viewer.edit_imposition_field(0, 6, "x");
  texts = imposition_view_texts(f.viewer, plan_open_document(f.viewer));
  // The stored preview no longer matches the form and counts as stale, and the status box shows
  // the form's error instead of the waiting text.
  EXPECT_TRUE(texts.stale);
  EXPECT_EQ(texts.status_box, localize_message(*f.viewer.imposition.card().error, kEn));

  // The index starts at 0 and the caption at 1. On two-sided sheets even indexes are fronts and
  // odd ones backs, so index 3 becomes "4 · Back".
  EXPECT_EQ(sheet_card_caption(0, false, kEn), "1");
  EXPECT_EQ(sheet_card_caption(0, true, kEn), "1 · Front");
  EXPECT_EQ(sheet_card_caption(3, true, kEn), "4 · Back");
}

}  // namespace
}  // namespace tunsel::app
