// JSON form of the impose report's layout records.
#include "tunsel-cli/reports/impose_report.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::cli {
namespace {

// Returns the key names in the order the object holds them. Comparing this list with a literal one
// therefore checks order as well as presence, and an extra key fails too.
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

// Runs the request text through the real layout code, so these tests cover parsing and planning as
// well as the JSON form. A failure is recorded with its message and an empty layout is returned,
// because a fatal assertion cannot be used in a function that returns a value.
pdf::impose::Layout preview(const char* request, std::uint64_t pages) {
  auto layout = pdf::impose::preview_imposition(request, pages);
  EXPECT_TRUE(layout) << layout.error().message;
  return layout ? *layout : pdf::impose::Layout{};
}

// A plain grid without machine or finishing data: neither aero_cut nor finishing appears among the
// keys. Two columns by three rows give six slots for five pages.
TEST(ImposeReport, FreeGridLayoutHasFifteenKeys) {
  const pdf::impose::Layout layout = preview(R"({"customSheetSizeWidth": 320,
      "customSheetSizeHeight": 450, "customItemSizeWidth": 90, "customItemSizeHeight": 50,
      "numItemsHorizontal": 2, "numItemsVertical": 3, "spacingHorizontal": "4",
      "layout": "N_UP"})",
                                             5);
  const Json out = serialize_impose_layout(layout);
  EXPECT_EQ(keys(out), (std::vector<std::string>{
                           "sheet_mm", "item_mm", "item_rotated", "columns", "rows",
                           "spacing_horizontal_mm", "spacing_vertical_mm", "bleed_mm", "bleed_type",
                           "layout", "crop_marks", "two_sided", "slots", "sheets", "warnings"}));
  EXPECT_EQ(keys(out["slots"][0]),
            (std::vector<std::string>{"index", "column", "row", "x_mm", "y_mm"}));
  // Pairs of column and row. Slots run down a column before moving to the next, so slot 2 is
  // column 0, row 2 and slot 3 is column 1, row 0.
  const std::pair<int, int> expected[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out["slots"][i]["index"], i);
    EXPECT_EQ(out["slots"][i]["column"], expected[i].first);
    EXPECT_EQ(out["slots"][i]["row"], expected[i].second);
  }
  const std::string text = platform::json::write_compact(out);
  // Page numbers count from 1, and the sixth slot, left over after five pages, is null so that the
  // list still has one entry for each slot.
  EXPECT_NE(text.find(R"("sheets":[[1,2,3,4,5,null]])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("sheet_mm":[320.0,450.0])"), std::string::npos) << text;
  // The request gives the spacing as the string "4"; the layout holds it as a list of numbers with
  // one entry.
  EXPECT_NE(text.find(R"("spacing_horizontal_mm":[4.0])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("bleed_type":"BLEED_INCLUDED")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("warnings":[])"), std::string::npos) << text;
}

// A request with only a job and a machine number is enough for a layout. The aero_cut record then
// comes before the keys of the plain layout.
TEST(ImposeReport, FactoryJobMachineLayout) {
  const pdf::impose::Layout layout = preview(R"({"aeroCut": {"job": 220, "machine": 3}})", 1);
  const Json out = serialize_impose_layout(layout);
  EXPECT_EQ(keys(out).front(), "aero_cut");
  const Json& machine = out["aero_cut"];
  EXPECT_EQ(keys(machine),
            (std::vector<std::string>{"model", "job", "machine", "revision", "feed_edge",
                                      "origin_mm", "registration_mark_mm", "barcode", "barcode_mm",
                                      "quiet_zone_mm", "marks_front_only", "source"}));
  // The mark is written as an object with a position and a size, while origin_mm below is a bare
  // [x,y] pair.
  EXPECT_EQ(platform::json::write_compact(machine["registration_mark_mm"]),
            R"({"x":269.2,"y":10.0,"width":20.32,"height":5.08})");
  // The barcode ends in the machine number followed by the job number: 3 and 220 give 3220.
  EXPECT_EQ(machine["barcode"], "ACX3220");
  EXPECT_EQ(platform::json::write_compact(machine["origin_mm"]), "[25.5,20.0]");
}

// Three pages on square items of 100 mm. The finishing plan is placed first in the layout, and its
// 26 keys are fixed in this order.
TEST(ImposeReport, FinishingPlanKeys) {
  const pdf::impose::Layout layout = preview(R"({"customSheetSizeWidth": 320,
      "customSheetSizeHeight": 450, "customItemSizeWidth": 100, "customItemSizeHeight": 100,
      "layout": "N_UP", "finishing": {"mode": "AEROCUT_GUILLOTINE", "crosscutGapMm": 0}})",
                                             3);
  const Json out = serialize_impose_layout(layout);
  EXPECT_EQ(keys(out).front(), "finishing");
  const Json& plan = out["finishing"];
  EXPECT_EQ(keys(plan), (std::vector<std::string>{"mode",
                                                  "feed_edge",
                                                  "sheet_mm",
                                                  "item_mm",
                                                  "item_rotated",
                                                  "origin_mm",
                                                  "lane_items",
                                                  "items_per_block_row",
                                                  "block_rows",
                                                  "slitter_gap_mm",
                                                  "crosscut_gap_mm",
                                                  "internal_gap_mm",
                                                  "minimum_bleed_between_items_mm",
                                                  "capacity",
                                                  "filled_per_physical_sheet",
                                                  "total_pieces",
                                                  "utilization_percent",
                                                  "waste_mm2",
                                                  "slitter_trims_mm",
                                                  "crosscuts_mm",
                                                  "cut_mark_enabled",
                                                  "cut_mark_mm",
                                                  "first_cut_from_mark_mm",
                                                  "blocks",
                                                  "guillotine",
                                                  "extra_cut_positions"}));
  EXPECT_EQ(plan["mode"], "AEROCUT_GUILLOTINE");
  // One entry for each physical sheet: the three pages fit on a single sheet, which also makes
  // total_pieces 3.
  EXPECT_EQ(platform::json::write_compact(plan["filled_per_physical_sheet"]), "[3]");
  EXPECT_EQ(plan["total_pieces"], 3);
  EXPECT_EQ(keys(plan["blocks"][0]),
            (std::vector<std::string>{"lane", "row", "x_mm", "y_mm", "width_mm", "height_mm",
                                      "columns", "rows", "slots"}));
  EXPECT_EQ(keys(plan["guillotine"][0]),
            (std::vector<std::string>{"block_width_mm", "block_height_mm", "columns", "rows",
                                      "x_cuts_mm", "y_cuts_mm"}));
  EXPECT_EQ(keys(plan["cut_mark_mm"]), (std::vector<std::string>{"x", "y", "width", "height"}));
  // Each pair is the left and right cut of one lane. The first lane is 200 mm wide and holds two
  // items, the second is 100 mm wide and holds one, with 7 mm between them. Together that is 307
  // mm, which leaves 6.5 mm at each side of the 320 mm sheet.
  EXPECT_EQ(platform::json::write_compact(plan["slitter_trims_mm"]), "[[6.5,206.5],[213.5,313.5]]");
}

// Checks the small serializers directly, without making a layout.
TEST(ImposeReport, FindingsSourceAndOptions) {
  pdf::impose::ImpositionWarning warning{{}, "outer-clearance", "warning", "text"};
  // An empty page list leaves the pages key out altogether. Once it holds a page, the key stands
  // between severity and message.
  EXPECT_EQ(keys(serialize_impose_finding(warning)),
            (std::vector<std::string>{"code", "severity", "message"}));
  warning.pages = {3};
  EXPECT_EQ(platform::json::write_compact(serialize_impose_finding(warning)),
            R"({"code":"outer-clearance","severity":"warning","pages":[3],"message":"text"})");

  // Here an empty list is still written, as [], unlike the pages of a finding.
  pdf::impose::SourceInfo source{"application/pdf", 2, {1}, {}, true, false, false};
  EXPECT_EQ(platform::json::write_compact(serialize_source_info(source)),
            R"({"content_type":"application/pdf","pages":2,"printable_annotation_pages":[1],)"
            R"("distrusted_box_pages":[],"has_layers":true,"has_output_intents":false,)"
            R"("converted_images":false})");

  // Only the mode is given, so the rest of the text shows the defaults. The keys are camelCase,
  // like those of a finishing request, and unset optional lengths are null.
  pdf::impose::Options options{pdf::impose::Mode::AerocutOnly};
  EXPECT_EQ(platform::json::write_compact(serialize_aerocut_options(options)),
            R"({"mode":"AEROCUT_ONLY","allowRotation":true,"crosscutGapMm":null,"cutMark":true,)"
            R"("cutMarkPositionMm":null})");
  options.crosscut_gap_mm = 4;
  EXPECT_EQ(serialize_aerocut_options(options)["crosscutGapMm"], 4.0);

  // JSON has no NaN, so such a number is written as null. The width stays 1.0 although x is NaN,
  // which shows that the third and fourth members are written as the size themselves; a width
  // worked out by subtracting x would be NaN as well.
  Box rect{std::numeric_limits<double>::quiet_NaN(), 0, 1, 2};
  EXPECT_EQ(platform::json::write_compact(serialize_rect_xywh(rect)),
            R"({"x":null,"y":0.0,"width":1.0,"height":2.0})");
}

}  // namespace
}  // namespace tunsel::cli
