/*
 * Checks how a setup is turned into the JSON request, and what planning and export return as a
 * value or an error text. The default request is compared as a whole string, while later cases
 * change single fields and look at the keys they reach. Several keys depend on more than one
 * field, so the combinations matter as much as the values.
 */
#include "tunsel-app/imposition/imposition_request.h"

#include <gtest/gtest.h>

#include "support/factory_setup.h"

namespace tunsel::app {
namespace {

TEST(ImpositionRequest, DefaultSetupGivesTheDefaultRequest) {
  // Comparing the text fixes key order and number form too: sizes and bleed are numbers such as
  // 320.0, but the gutters are strings such as "7".
  EXPECT_EQ(
      imposition_request_text(default_setup()),
      R"({"customSheetSizeWidth":320.0,"customSheetSizeHeight":450.0,)"
      R"("customItemSizeWidth":90.0,"customItemSizeHeight":50.0,"numItemsHorizontal":1,)"
      R"("numItemsVertical":1,"automaticNumberOfHorizontalItems":true,)"
      R"("automaticNumberOfVerticalItems":true,"automaticItemOrientation":true,)"
      R"("automaticSheetOrientation":true,"spacingHorizontal":"7","spacingVertical":"11",)"
      R"("bleed":3.0,"bleedType":"BLEED_INCLUDED","layout":"STEP_AND_REPEAT",)"
      R"("cropMarks":true,"sourceSizing":"PRESERVE_ORIGINAL_SIZE","bindingEdge":"LEFT",)"
      R"("duplexMode":"SIMPLEX","pagePattern":"SEQUENTIAL",)"
      R"("cutStackOptions":{"finisher":"GUILLOTINE"},"finishing":{"mode":"AEROCUT_ONLY",)"
      R"("crosscutGapMm":null,"allowRotation":true,"cutMark":true,"cutMarkPositionMm":null}})");
  EXPECT_EQ(setup_to_imposition_request(default_setup()).size(), 22u);
}

TEST(ImpositionRequest, EachSetupFieldReachesItsKey) {
  app::Setup grid = default_setup();
  // A set count is sent with its automatic flag off. The unset rows still send 1, with the flag
  // on, so the two keys have to be read together.
  grid.columns = 4;
  grid.finishing = FinishingMode::Free;
  // With Free finishing the whole finishing object is left out, so this gap and the mark position
  // below do not bring it back.
  grid.crosscut_gap = 5;
  grid.cut_mark_position = 9;
  grid.gutter = {2.5, 0};
  // Short edge has no effect on duplexMode while duplex is off; it shows once duplex is set
  // further down.
  grid.short_edge = true;
  auto request = setup_to_imposition_request(grid);
  EXPECT_EQ(request["numItemsHorizontal"], 4);
  EXPECT_EQ(request["automaticNumberOfHorizontalItems"], false);
  EXPECT_EQ(request["numItemsVertical"], 1);
  EXPECT_EQ(request["automaticNumberOfVerticalItems"], true);
  EXPECT_FALSE(request.contains("finishing"));
  EXPECT_EQ(request["automaticSheetOrientation"], false);
  EXPECT_EQ(request["spacingHorizontal"], "2.5");
  EXPECT_EQ(request["spacingVertical"], "0");
  EXPECT_EQ(request["duplexMode"], "SIMPLEX");
  EXPECT_EQ(request["pagePattern"], "SEQUENTIAL");

  grid.duplex = true;
  grid.fit_source = true;
  request = setup_to_imposition_request(grid);
  EXPECT_EQ(request["duplexMode"], "DUPLEX_SHORT_EDGE");
  EXPECT_EQ(request["pagePattern"], "ALTERNATING_PAIRS");
  EXPECT_EQ(request["sourceSizing"], "FIT_OUTPUT_BOX");

  app::Setup factory = testing::factory_setup(229);
  // Crop marks are requested here but sent as false under a factory selection. Rotation likewise
  // moves: automaticItemOrientation is false, and the wish appears as rotateArtwork inside
  // aeroCut.
  factory.crop_marks = true;
  factory.rotate_items = true;  // the selection's own turn is false
  request = setup_to_imposition_request(factory);
  EXPECT_EQ(request["aeroCut"].dump(), R"({"job":229,"machine":0,"rotateArtwork":true})");
  EXPECT_EQ(request["cropMarks"], false);
  EXPECT_EQ(request["automaticItemOrientation"], false);
  EXPECT_EQ(request.size(), 22u);
}

TEST(ImpositionRequest, PreviewChecksFirstAndCountsOnePageAtLeast) {
  app::Setup broken = default_setup();
  broken.bleed = -1;
  EXPECT_EQ(plan_imposition_preview(broken, 4).error(), "Bleed and gutters must be zero or more.");
  // A page count of zero must still give a layout with slots.
  auto layout = plan_imposition_preview(default_setup(), 0);
  ASSERT_TRUE(layout.has_value()) << layout.error();
  EXPECT_FALSE(layout->slots.empty());
  EXPECT_TRUE(layout->finishing.has_value());
  auto factory = plan_imposition_preview(testing::factory_setup(229), 4);
  ASSERT_TRUE(factory.has_value()) << factory.error();
  EXPECT_EQ(factory->slots.size(), 2u);
}

TEST(ImpositionRequest, ExportRefusesWhatIsNoSource) {
  const std::string text = "plain text";
  // The span does not own the bytes, so text has to outlive the call.
  auto outcome = run_imposition_export(
      default_setup(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "Sources are PDF, JPEG, PNG, TIFF or WebP files.");
}

}  // namespace
}  // namespace tunsel::app
