/*
 * Drives the sidebar's operations on a viewer built by the fixture and checks the state they
 * leave: open sections, ink planes and masks, output preview options, inspections, preflight
 * results and the export card. Background work is not awaited here: a test hands results in
 * through the store calls, so it decides when an answer arrives and whether it comes too late.
 * Requested checks pile up in the fixture's services, where their number and contents can be read.
 * The preflight job is the exception, called directly on real bytes.
 */
#include <gtest/gtest.h>

#include "support/viewer_fixture.h"
#include "tunsel-app/preflight/preflight_job.h"

namespace tunsel::app {
namespace {

using testing::ViewerFixture;

// The starting order is 1, 2, 3. Closing 2 leaves the others in place, and reopening it appends
// it, so the list records opening order and not numeric order.
TEST(ViewerSidebar, SectionsOpenAtTheEndAndCloseInPlace) {
  ViewerFixture f;
  f.viewer.toggle_sidebar_section(2);
  EXPECT_EQ(f.viewer.open_sections, (std::vector<std::uint8_t>{1, 3}));
  f.viewer.toggle_sidebar_section(0);
  f.viewer.toggle_sidebar_section(2);
  EXPECT_EQ(f.viewer.open_sections, (std::vector<std::uint8_t>{1, 3, 0, 2}));
}

TEST(ViewerSidebar, InkRowsChooseAPlaneAndEyesHideInksUpToTheSixtyFourth) {
  ViewerFixture f;
  f.open("a.pdf");
  f.answer_overview(5);
  // Switched on first so that choosing a plane can be seen to switch it off again: the two views
  // exclude each other, here and in the opposite direction.
  f.viewer.toggle_output_preview_option("output-total-ink");
  f.viewer.select_ink_plane(2);
  EXPECT_EQ(f.viewer.view().plane, 2u);
  EXPECT_FALSE(f.viewer.view().preview.total_ink_view);
  f.viewer.select_ink_plane(2);  // a second click: the composite
  EXPECT_FALSE(f.viewer.view().plane);
  // Five inks have indexes 0 to 4, so 5 is refused and the composite stays.
  f.viewer.select_ink_plane(5);  // past the inks
  EXPECT_FALSE(f.viewer.view().plane);

  f.viewer.toggle_ink_hidden(0);
  f.viewer.toggle_ink_hidden(3);
  // One bit per ink index: inks 0 and 3 give 1 + 8 = 0b1001.
  EXPECT_EQ(f.viewer.view().hidden_inks, 0b1001u);
  f.viewer.toggle_ink_hidden(0);
  // A 64-bit mask ends at bit 63. Index 64 has to be ignored, because shifting by the full width
  // is undefined in C++.
  f.viewer.toggle_ink_hidden(64);
  EXPECT_EQ(f.viewer.view().hidden_inks, 0b1000u);
  f.viewer.toggle_ink_hidden(63);
  EXPECT_EQ(f.viewer.view().hidden_inks, 0b1000u | (std::uint64_t{1} << 63));
  // The composite leaves the hidden inks out; a single ink shows whatever is hidden.
  EXPECT_EQ(f.viewer.current_request()->hidden_inks, f.viewer.view().hidden_inks);
  // The mask itself stays in the view; just the request for a single plane carries zero.
  f.viewer.select_ink_plane(1);
  EXPECT_EQ(f.viewer.current_request()->hidden_inks, 0u);
}

TEST(ViewerSidebar, SwitchesAndStepsKeepTheirRangesAndDropTheInkReadout) {
  ViewerFixture f;
  f.open("a.pdf");
  f.answer_overview(4);
  // Stores a fresh readout before each change, since the change before it dropped the last one. It
  // takes the overprint flag from the view at call time because the loop below flips that flag.
  const auto sample = [&] {
    f.viewer.store_ink_sample(
        f.viewer.active_tab_id(),
        InkSample{0, f.viewer.view().preview.simulate_overprint, 1, 1, {255, 0, 0, 0}});
    ASSERT_TRUE(f.viewer.ink_sample());
  };
  // A reference to the live options, so each check below sees the latest call without fetching
  // them again.
  const OutputPreview& p = f.viewer.view().preview;
  // The loops run well past each limit. From 10, 500 steps of 10 would reach 5010, but the value
  // stops at 4000.
  for (int i = 0; i < 40; ++i) f.viewer.step_ink_limit(-10);
  EXPECT_EQ(p.ink_limit_percent, 10);
  for (int i = 0; i < 500; ++i) f.viewer.step_ink_limit(+10);
  EXPECT_EQ(p.ink_limit_percent, 4000);
  for (int i = 0; i < 15; ++i) f.viewer.step_rich_black_threshold(-10);
  EXPECT_EQ(p.rich_black_k_percent, 0);
  for (int i = 0; i < 15; ++i) f.viewer.step_rich_black_threshold(+10);
  EXPECT_EQ(p.rich_black_k_percent, 100);

  // A chosen plane gives the total ink switch something to clear, checked after the loop.
  f.viewer.select_ink_plane(1);
  struct Switch {
    const char* id;
    std::function<bool()> flag;
  };
  const Switch switches[] = {
      {"output-total-ink", [&] { return p.total_ink_view; }},
      {"output-overprint", [&] { return !p.simulate_overprint; }},
      {"output-warn-overprint", [&] { return p.warn_overprint; }},
      {"output-warn-white", [&] { return p.warn_white_overprint; }},
      {"output-warn-rich", [&] { return p.warn_rich_black; }},
      {"output-inspector", [&] { return f.viewer.view().inspector; }},
  };
  for (const Switch& s : switches) {
    sample();
    f.viewer.toggle_output_preview_option(s.id);
    EXPECT_TRUE(s.flag()) << s.id;
    EXPECT_FALSE(f.viewer.ink_sample()) << s.id;
  }
  EXPECT_FALSE(f.viewer.view().plane);  // total ink shows the composite
  sample();
  f.viewer.step_ink_limit(-10);
  EXPECT_FALSE(f.viewer.ink_sample());
  // A copy, unlike p, so an unknown id can be shown to change no option.
  const OutputPreview before = p;
  f.viewer.toggle_output_preview_option("output-unknown");
  EXPECT_EQ(p, before);
}

TEST(ViewerSidebar, InspectionsOfAnOlderClickOrAnotherPageAreDropped) {
  ViewerFixture f;
  f.open("a.pdf", 3);
  const std::uint64_t tab = f.viewer.active_tab_id();
  Inspection found{0, 10, 20, {InspectObject{}, InspectObject{}}, 0};
  // The 0 after the tab is the click generation, which a newly opened tab still has; going to
  // another page moves it on.
  f.viewer.store_inspection(InspectOutcome{tab, 0, found});
  ASSERT_TRUE(f.viewer.current().inspection);
  f.viewer.select_inspected_object(1);
  EXPECT_EQ(f.viewer.current().inspection->selected, 1u);
  f.viewer.go_to_page(1);
  EXPECT_FALSE(f.viewer.current().inspection);
  // Still the answer of page 1's click: its generation is gone.
  f.viewer.store_inspection(InspectOutcome{tab, 0, found});
  EXPECT_FALSE(f.viewer.current().inspection);
}

TEST(ViewerSidebar, EachTabChecksItsOwnDocumentAndKeepsItsOwnResult) {
  ViewerFixture f;
  f.viewer.select_print_profile("digital");  // no document: nothing
  EXPECT_TRUE(f.services.preflights.empty());
  f.open("a.pdf", 3);
  const std::uint64_t a = f.viewer.active_tab_id();
  f.open("b.pdf", 2);
  const std::uint64_t b = f.viewer.active_tab_id();
  // Both run together, each with "offset".
  ASSERT_EQ(f.services.preflights.size(), 2u);
  EXPECT_EQ(f.services.preflights[0].tab_id, a);
  EXPECT_EQ(f.services.preflights[1].profile.name, "offset");
  // The bytes are the tab's own, not a copy.
  EXPECT_EQ(f.services.preflights[1].bytes, f.viewer.current().document_bytes);
  // A profile picked while the check runs is dropped.
  f.viewer.select_print_profile("digital");
  EXPECT_EQ(f.services.preflights.size(), 2u);

  // a's result arrives while b is active: it lands on a.
  preflight::PreflightFinding on_page_2;
  // Finding pages count from 1, while page_index counts from 0: page 2 is index 1 below.
  on_page_2.page = 2;
  // The first finding is left default and so names no page; the second names page 2.
  f.viewer.store_preflight(a, preflight_state::Done{{{}, on_page_2}, "offset", true, false, {}});
  EXPECT_TRUE(std::holds_alternative<preflight_state::Running>(*f.viewer.current().preflight));
  f.viewer.store_preflight(b, preflight_state::Failed{"broken"});
  // With b's check ended, even by failure, a new profile starts a check again.
  f.viewer.select_print_profile("large-format");
  ASSERT_EQ(f.services.preflights.size(), 3u);
  EXPECT_EQ(f.services.preflights[2].profile.name, "large-format");

  f.viewer.prev_tab();
  // Points into the active tab's stored result, so the selections made below show through it.
  auto* done = std::get_if<preflight_state::Done>(&*f.viewer.current().preflight);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->findings.size(), 2u);
  f.viewer.select_finding(0);  // a document finding: no page to go to
  EXPECT_EQ(f.viewer.view().page_index, 0u);
  f.viewer.select_finding(1);
  EXPECT_EQ(f.viewer.view().page_index, 1u);
  EXPECT_EQ(done->selected, 1u);
  // Two findings have indexes 0 and 1; index 2 leaves the selection as it was.
  f.viewer.select_finding(2);
  EXPECT_EQ(done->selected, 1u);

  // A closed tab drops its late result.
  f.viewer.close_tab(1);
  // No tab has b's id any more, and the result must not fall to the tab that is now active.
  f.viewer.store_preflight(b, preflight_state::Failed{"late"});
  EXPECT_TRUE(std::holds_alternative<preflight_state::Done>(*f.viewer.current().preflight));
}

// Two bytes that are no PDF must yield Failed with a reason, not an empty Done.
TEST(PreflightJob, AnswersTheFindingsOrWhyTheFileDidNotOpen) {
  const auto failed = run_preflight_job(
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'x', 'y'}),
      *preflight::find_print_profile("offset"), RecordOptions{});
  ASSERT_TRUE(std::holds_alternative<preflight_state::Failed>(failed));
  EXPECT_FALSE(std::get<preflight_state::Failed>(failed).message.empty());

  // Cyan on a page without bleed: at risk, and checked with the profile it was given.
  const auto state = run_preflight_job(testing::pages_pdf(2),
                                       *preflight::find_print_profile("digital"), RecordOptions{});
  const auto* done = std::get_if<preflight_state::Done>(&state);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->profile_name, "digital");
  // Compared with the rule applied to the same findings, so the flag cannot drift from the list it
  // summarises.
  EXPECT_EQ(done->at_risk, preflight::preflight_at_risk(done->findings));
  EXPECT_FALSE(done->fix_advised);
}

}  // namespace
}  // namespace tunsel::app

namespace tunsel::app {
namespace {

TEST(ViewerSidebar, FixAndSaveAsOpensTheExportCardOnTheRipSafePdf) {
  testing::ViewerFixture f;
  f.open("a.pdf", 1);
  // Starts on another kind, so the result shows that the call changes it.
  f.viewer.export_settings.kind = ExportKind::ProofImage;
  f.viewer.open_fix_transparency_export();
  EXPECT_TRUE(f.viewer.export_card_open);
  EXPECT_EQ(f.viewer.export_settings.kind, ExportKind::RipSafePdf);
  // Already open on another kind: it stays open and turns to the fix.
  f.viewer.export_settings.kind = ExportKind::Separations;
  f.viewer.open_fix_transparency_export();
  EXPECT_TRUE(f.viewer.export_card_open);
  EXPECT_EQ(f.viewer.export_settings.kind, ExportKind::RipSafePdf);
}

}  // namespace
}  // namespace tunsel::app
