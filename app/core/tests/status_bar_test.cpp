// The status bar's texts and the page caption beside its ruler icon.
#include <gtest/gtest.h>

#include "support/viewer_fixture.h"
#include "tunsel-app/status_bar_text.h"
#include "tunsel-app/unit_format.h"

namespace tunsel::app {
namespace {

using testing::ViewerFixture;

// Points per millimetre, about 2.83. Boxes and sample positions are in points, so test values in
// millimetres are multiplied by this.
constexpr double kMm = 72.0 / 25.4;

// Names alone matter to the readout, so the colours stay empty; false marks a process ink.
std::vector<ViewInk> process_inks() {
  return {{"Cyan", {}, false}, {"Magenta", {}, false}, {"Yellow", {}, false}, {"Black", {}, false}};
}

// The byte is scaled by 100/255: 128 gives 50.2 and so 50, 1 gives 0.39 and so 0, 2 gives 0.78 and
// so 1.
TEST(StatusBarText, InkPercentRoundsToNearest) {
  const struct {
    std::uint8_t value;
    std::uint32_t percent;
  } cases[] = {{255, 100}, {128, 50}, {1, 0}, {2, 1}, {0, 0}, {102, 40}, {51, 20}};
  for (const auto& c : cases) EXPECT_EQ(ink_percent(c.value), c.percent) << int(c.value);
}

TEST(StatusBarText, ReadoutInEachUnitWithLettersSpotNamesAndTotal) {
  // 72 points are one inch, hence 2.54 cm. The total adds the inks: 40 + 0 + 100 + 20 = 160.
  InkSample sample{0, true, 72, 144, {102, 0, 255, 51}};
  EXPECT_EQ(ink_readout_text(sample, process_inks(), LengthUnit::Centimetres, Language::English),
            "2.54, 5.08 cm  C 40%  M 0%  Y 100%  K 20%  total 160%");
  EXPECT_EQ(ink_readout_text(sample, process_inks(), LengthUnit::Points, Language::English),
            "72.0, 144.0 pt  C 40%  M 0%  Y 100%  K 20%  total 160%");
  sample.page_x = 12.3 * kMm;
  sample.page_y = 45.6 * kMm;
  EXPECT_EQ(ink_readout_text(sample, process_inks(), LengthUnit::Millimetres, Language::English),
            "12.3, 45.6 mm  C 40%  M 0%  Y 100%  K 20%  total 160%");
  // 12.3 mm is 0.484 in and 45.6 mm is 1.795 in, each shown with two decimals. The first 14
  // characters cover the position and unit; the ink part is checked above.
  EXPECT_EQ(
      ink_readout_text(sample, process_inks(), LengthUnit::Inches, Language::English).substr(0, 14),
      "0.48, 1.80 in ");
  // Only the inks both lists know; a spot keeps its name, a process ink not named by its
  // colour keeps its name too.
  const std::vector<ViewInk> inks{{"Black", {}, false}, {"Cyan", {}, true}, {"Orange", {}, false}};
  // Two values for three inks, so Orange is left out. Cyan is flagged as a spot here and must not
  // shorten to C.
  InkSample two{0, true, 0, 0, {255, 255}};
  EXPECT_EQ(ink_readout_text(two, inks, LengthUnit::Points, Language::English),
            "0.0, 0.0 pt  K 100%  Cyan 100%  total 200%");
  // Four values for three inks. The extra 9 must stay out of the total too, or it would come to
  // about 104.
  InkSample three{0, true, 0, 0, {0, 0, 255, 9}};
  EXPECT_EQ(ink_readout_text(three, inks, LengthUnit::Points, Language::French),
            "0.0, 0.0 pt  K 0 %  Cyan 0 %  Orange 100 %  total 100 %");
}

TEST(StatusBarText, MainLabelFollowsTheDocumentThePlaneAndErrors) {
  ViewerFixture f;
  EXPECT_EQ(status_main_label(f.viewer, Language::English),
            "Open a PDF file (Ctrl+O), or drop one here.");
  f.open("a.pdf");
  EXPECT_EQ(status_main_label(f.viewer, Language::English), "Composite");
  f.answer_overview(0);
  auto& tab = const_cast<TabState&>(f.viewer.current());
  // A process ink and a spot ink with the same name, so the translation has to depend on the flag
  // and not on the name. The const_cast is needed because the viewer hands out its current tab as
  // const.
  tab.inks = {{"Cyan", {}, false}, {"Cyan", {}, true}};
  tab.view.ink_count = 2;
  tab.view.hidden_inks = 2;
  EXPECT_EQ(status_main_label(f.viewer, Language::English), "Composite (some inks hidden)");
  f.viewer.next_plane();
  EXPECT_EQ(status_main_label(f.viewer, Language::English), "Cyan");
  EXPECT_EQ(status_main_label(f.viewer, Language::Polish), "Cyjan");  // a process ink translated
  f.viewer.next_plane();
  EXPECT_EQ(status_main_label(f.viewer, Language::Polish), "Cyan");  // a spot ink never
  // A status message takes the place of the plane's name, though a spot plane is still selected.
  tab.status_message = "a.pdf: broken";
  EXPECT_EQ(status_main_label(f.viewer, Language::English), "Error: a.pdf: broken");
}

TEST(StatusBarText, RenderStatisticsAndTheRunningExport) {
  ViewerFixture f;
  f.open("a.pdf");
  EXPECT_EQ(render_statistics_text(f.viewer, 72, Language::English), " · rendering…");
  f.answer_overview();
  auto& o = const_cast<TabState&>(f.viewer.current()).overview;
  // The times are added before rounding: 10.4 + 20.4 = 30.8 shows as 31, while rounding each first
  // would give 30.
  o->record_ms = 10.4;
  o->render_ms = 20.4;
  o->width = 200;
  o->height = 100;
  EXPECT_EQ(render_statistics_text(f.viewer, 72, Language::English), "render 31 ms · 200 × 100 px");

  ExportProgress progress;
  progress.page_total = 1;
  progress.current_page = 1;
  // The fraction counts millionths, so this is twice the whole and must be capped at 100%. With a
  // single page the page part is left out.
  progress.fraction = 2'000'000;
  EXPECT_EQ(running_export_text(ExportKind::CompositeTiff, progress, Language::English),
            "Exporting Composite TIFF · 100%");
  EXPECT_DOUBLE_EQ(export_done_share(progress), 1.0);
  progress.page_total = 12;
  progress.current_page = 3;
  // 19.9999% is cut to 19, not rounded to 20.
  progress.fraction = 199'999;
  EXPECT_EQ(running_export_text(ExportKind::Separations, progress, Language::English),
            "Exporting Separations · page 3 of 12 · 19%");
}

TEST(PageCaption, TrimBleedAndPageSizes) {
  // Takes left, bottom, width and height in millimetres and returns the box in points.
  auto box = [](double x, double y, double w, double h) {
    return Box{x * kMm, y * kMm, w * kMm, h * kMm};
  };
  // Boxes come as trim, bleed, page, and without a bleed box the page is used as the bleed. For
  // the third row, 210 - 3 - 204 leaves 3 mm on the right, equal to the left, so one margin is
  // enough. Trailing zeros are dropped, as in "9 × 5 cm".
  const struct {
    TrimBleedBoxes boxes;
    LengthUnit unit;
    const char* caption;
  } cases[] = {
      {{std::nullopt, std::nullopt, box(0, 0, 210, 297)}, LengthUnit::Millimetres, "210 × 297 mm"},
      {{box(0, 0, 210, 297), std::nullopt, box(0, 0, 210, 297)},
       LengthUnit::Millimetres,
       "210 × 297 mm"},
      {{box(3, 3, 204, 291), std::nullopt, box(0, 0, 210, 297)},
       LengthUnit::Millimetres,
       "204 × 291 mm + 3 mm bleed"},
      {{box(3, 3, 90, 50), std::nullopt, box(0, 0, 96, 56)},
       LengthUnit::Millimetres,
       "90 × 50 mm + 3 mm bleed"},
      {{box(5, 5, 90, 50), box(2, 2, 96, 56), box(0, 0, 100, 60)},
       LengthUnit::Millimetres,
       "90 × 50 mm + 3 mm bleed · page 100 × 60 mm"},
      // 3 mm left and 2 mm right: the bleed box's size instead of a margin.
      {{box(3, 3, 90, 50), std::nullopt, box(0, 0, 95, 56)},
       LengthUnit::Millimetres,
       "90 × 50 mm · bleed 95 × 56 mm"},
      // A bleed box equal to the trim box: no bleed part, then the page.
      {{box(5, 5, 90, 50), box(5, 5, 90, 50), box(0, 0, 100, 60)},
       LengthUnit::Millimetres,
       "90 × 50 mm · page 100 × 60 mm"},
      {{box(3, 3, 90, 50), std::nullopt, box(0, 0, 96, 56)},
       LengthUnit::Inches,
       "3.54 × 1.97 in + 0.12 in bleed"},
      {{box(0.5, 0.5, 90, 50), std::nullopt, box(0, 0, 91, 51)},
       LengthUnit::Centimetres,
       "9 × 5 cm + 0.05 cm bleed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_bleed_labels(c.boxes, c.unit, Language::English), c.caption);
  }
  // Picks the third row by position, so a row inserted before it would change what is tested here.
  EXPECT_EQ(page_bleed_labels(cases[2].boxes, LengthUnit::Millimetres, Language::German),
            "204 × 291 mm " + translate(Language::German, "+ {0} {1} bleed", {"3", "mm"}));
}

}  // namespace
}  // namespace tunsel::app
