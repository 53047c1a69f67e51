/*
 * Checks the texts and colours of the sidebar's ink and inspector rows as pure functions of
 * hand-built values, with no viewer or document behind them. Expected strings are compared whole,
 * so a change in wording, rounding or line order shows up here.
 */
#include "tunsel-app/sidebar_rows.h"

#include <gtest/gtest.h>

namespace tunsel::app {
namespace {

TEST(SidebarRows, SwatchesNamesAndCoverageFigures) {
  EXPECT_EQ(ink_swatch_rgb(ViewInk{"Cyan", {1, 0, 0, 0}, false}), 0x00FFFFu);
  EXPECT_EQ(ink_swatch_rgb(ViewInk{"Black", {0, 0, 0, 1}, false}), 0x000000u);
  // Halves round away from zero: 0.5 × 255 = 127.5.
  EXPECT_EQ(ink_swatch_rgb(ViewInk{"Gold", {0, 0.5f, 1.5f, 0}, true}), 0xFF8000u);

  // The last field marks a spot ink, whose name is shown as written, markup characters included.
  // Process names go through the translation table.
  const ViewInk gold{"Gold <i>", {0, 0.2f, 0.8f, 0}, true};
  EXPECT_EQ(ink_display_name(gold, Language::German), "Gold <i>");
  EXPECT_EQ(ink_display_name(ViewInk{"Cyan", {1, 0, 0, 0}, false}, Language::German),
            lookup_translation(Language::German, "Cyan"));

  // Measured for page 2 with overprint on. A figure appears only when both match the request and
  // the ink has an entry; index 3 is past the three shares and gives an empty text.
  const std::optional<PageCoverage> measured = PageCoverage{2, true, {0.0314, 0.5, 0.0}};
  EXPECT_EQ(ink_coverage_figure(measured, 2, true, 0), "3.1%");
  EXPECT_EQ(ink_coverage_figure(measured, 2, true, 1), "50.0%");
  EXPECT_EQ(ink_coverage_figure(measured, 2, true, 2), "0.0%");
  EXPECT_EQ(ink_coverage_figure(measured, 2, true, 3), "");
  EXPECT_EQ(ink_coverage_figure(measured, 2, false, 0), "");  // another overprint mode
  EXPECT_EQ(ink_coverage_figure(measured, 1, true, 0), "");   // another page
  EXPECT_EQ(ink_coverage_figure(std::nullopt, 2, true, 0), "");
}

TEST(SidebarRows, InspectedObjectLines) {
  const std::vector<ViewInk> inks{{"Cyan", {1, 0, 0, 0}, false},
                                  {"Magenta", {0, 1, 0, 0}, false},
                                  {"Yellow", {0, 0, 1, 0}, false},
                                  {"Black", {0, 0, 0, 1}, false},
                                  {"Gold", {0, 0.2f, 0.8f, 0}, true}};
  InspectObject fill;
  fill.overprint = true;
  // Position, then width and height. 72.125 is an exact binary tie, and two decimals print it as
  // 72.12.
  fill.bbox = Box{36, 72.125, 144, 144};
  // Pairs of ink index and amount. Index 9 is beyond the five inks, so it must yield no line.
  fill.inks = {{1, 1.0f}, {4, 0.25f}, {9, 1.0f}};
  EXPECT_EQ(inspected_object_details(fill, inks, Language::English),
            (std::vector<std::string>{
                "Overprint: on · opacity: 100%", "Blend: Normal · soft mask: none",
                "Box: 36.00, 72.12 · 144.00 × 144.00 pt", "Magenta: 100.0%", "Gold: 25.0%"}));

  InspectObject image;
  image.kind = ObjectKind::Image;
  // Each level of depth indents the label by two spaces, hence four in the expected label.
  image.depth = 2;
  image.opacity = 0.5f;
  image.blend_mode = BlendMode::Multiply;
  image.soft_mask = SoftMaskKind::Alpha;
  image.stroke_width = 0.25;
  image.image = InspectImage{400, 300, 200, 199.96, std::nullopt, ImageAlphaKind::SoftMask};
  image.group = InspectGroup{true, false};
  image.white_overprint = true;
  EXPECT_EQ(inspected_object_label(image, Language::English), "    image");
  EXPECT_EQ(inspected_object_details(image, inks, Language::English),
            (std::vector<std::string>{
                "Overprint: off · opacity: 50%", "Blend: Multiply · soft mask: alpha",
                "Box: 0.00, 0.00 · 0.00 × 0.00 pt", "Stroke: 0.250 pt",
                "Image: 400 × 300 px · 200.0 × 200.0 ppi", "Image alpha: soft-mask",
                "Group: isolated on, knockout off", "White overprint: no ink is painted."}));

  Inspection at{0, 100.5, 12, {fill, image}, 0};
  EXPECT_EQ(inspection_heading(at, Language::English), "At 100.50, 12.00 pt · 2 objects");
}

}  // namespace
}  // namespace tunsel::app
