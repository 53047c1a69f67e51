// The sticker packing of whole requests: normalised settings, valid items, the single-cut-rows
// and grouped-parts blocks, sheet layout with its marks, instance numbering and totals, and the
// refusals that keep copies, marks, work and lengths bounded.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "impose/sticker/packing_input.h"
#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/sticker/packing.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {
namespace {

StickerItem item(std::string id, double w, double h, std::uint64_t quantity,
                 CutShape shape = CutShape::Rectangle) {
  StickerItem i;
  i.id = std::move(id);
  // Reads i.id, because the parameter id has already been moved from.
  i.filename = i.id + ".pdf";
  i.page_number = 1;
  i.width_mm = w;
  i.height_mm = h;
  i.quantity = quantity;
  i.cut_shape = shape;
  return i;
}

// Every setting but the media width keeps its default. The positions expected below count on that:
// 4 mm spacing, filled rows, long sheets allowed and no marks.
StickerRequest request(std::vector<StickerItem> items, double media) {
  StickerRequest r;
  r.items = std::move(items);
  r.settings.media_width_mm = media;
  return r;
}

// A refusal is recorded as a test failure and an empty result is returned, so the caller goes on
// without reading a missing value. Callers reach sheets through at(0), which throws on that empty
// result instead of reading past its end.
StickerPackResult packed(const StickerRequest& r) {
  auto result = pack_sticker_sheets(r);
  EXPECT_TRUE(result) << result.error();
  return result ? *result : StickerPackResult{};
}

// Gives the corner of each design, not of its footprint, in the order of placement, so comparisons
// also pin that order.
std::vector<std::pair<double, double>> positions(const PackedSheet& sheet) {
  std::vector<std::pair<double, double>> out;
  for (const StickerPlacement& p : sheet.placements) out.emplace_back(p.x_mm, p.y_mm);
  return out;
}

TEST(StickerPacking, SettingsAreNormalised) {
  // Three rules meet here. A media width or sheet length that is not positive, and a value that is
  // not finite, return to the default. A finite value under its minimum is raised to it, as 5 to
  // 10 for the mark spacing. A negative margin becomes 0.
  StickerSettings s;
  s.media_width_mm = 0;
  s.preferred_sheet_length_mm = -3;
  s.opos_mark_spacing_mm = 5;
  s.manual_cut_mark_length_mm = 0.5;
  s.group_max_distinct_items = 0;
  s.min_spacing_mm = std::nan("");
  s.opos_mark_margin_mm = -1;
  s.opos_mark_size_mm = std::numeric_limits<double>::infinity();
  s.part_margin_mm = -2;
  const StickerSettings n = normalized_sticker_settings(s);
  EXPECT_EQ(n.media_width_mm, 1000);
  EXPECT_EQ(n.preferred_sheet_length_mm, 1000);
  EXPECT_EQ(n.opos_mark_spacing_mm, 10);
  EXPECT_EQ(n.manual_cut_mark_length_mm, 1);
  EXPECT_EQ(n.group_max_distinct_items, 1u);
  EXPECT_EQ(n.min_spacing_mm, 4);
  EXPECT_EQ(n.opos_mark_margin_mm, 0);
  EXPECT_EQ(n.opos_mark_size_mm, 3);
  EXPECT_EQ(n.part_margin_mm, 0);
}

TEST(StickerPacking, OnlyUsableItemsTakePartAdjusted) {
  // This item stays although several of its fields are unusable. The bad bleed and cut offset
  // become 0, and the source width of 0.5 mm is unset without touching the source height.
  StickerItem kept = item("a", 10, 10, 1);
  kept.bleed_mm = -2;
  kept.cut_offset_mm = std::nan("");
  kept.source_width_mm = 0.5;
  kept.source_height_mm = 20;
  // The first three are dropped for one reason each: a width under 1 mm, a quantity of 0 and an
  // infinite width.
  const std::vector<StickerItem> items = {
      item("narrow", 0.9, 10, 1), item("none", 10, 10, 0),
      item("inf", std::numeric_limits<double>::infinity(), 10, 1), kept};
  const std::vector<StickerItem> valid = valid_sticker_items(items);
  ASSERT_EQ(valid.size(), 1u);
  EXPECT_EQ(valid[0].bleed_mm, 0);
  EXPECT_EQ(valid[0].cut_offset_mm, 0);
  EXPECT_FALSE(valid[0].source_width_mm);
  EXPECT_EQ(valid[0].source_height_mm, 20);

  // A request without usable items is no error. It gives no sheets and zero areas, but the media
  // width is still normalised from 0 to 1000.
  const StickerPackResult none = packed(request({items[0], items[1]}, 0));
  EXPECT_TRUE(none.sheets.empty());
  EXPECT_EQ(none.placement_count, 0u);
  EXPECT_EQ(none.media_width_mm, 1000);
  EXPECT_EQ(none.total_area_mm2, 0);
  EXPECT_EQ(none.used_area_mm2, 0);
}

TEST(StickerPacking, SingleCutRowsFillTheirLastRow) {
  // Three copies fit across, as 3 × 30 + 2 × 4 = 98 of 100 mm. Seven copies need three rows, and
  // filling the last one raises the count to 9.
  StickerRequest r = request({item("a", 30, 30, 7)}, 100);
  const StickerPackResult full = packed(r);
  ASSERT_EQ(full.sheets.size(), 1u);
  const PackedSheet& sheet = full.sheets[0];
  const std::vector<std::pair<double, double>> expected = {
      {0, 0}, {34, 0}, {68, 0}, {0, 34}, {34, 34}, {68, 34}, {0, 68}, {34, 68}, {68, 68}};
  EXPECT_EQ(positions(sheet), expected);
  for (std::size_t i = 0; i < sheet.placements.size(); ++i) {
    // Copies added to fill the row are numbered on from the ones asked for.
    EXPECT_EQ(sheet.placements[i].instance_index, i);
    EXPECT_FALSE(sheet.placements[i].part_label);
  }
  EXPECT_EQ(sheet.export_box, (Rect{0, 0, 98, 98}));
  EXPECT_EQ(sheet.preview_length_mm, 1000);
  // Nine designs of 900 mm² cover 8,100 of the sheet's 100 × 1000 = 100,000 mm², which is 8.1
  // percent.
  EXPECT_EQ(sheet.utilization_percent, 8.1);
  EXPECT_TRUE(sheet.part_bounds.empty());
  EXPECT_EQ(full.total_area_mm2, 100000);
  EXPECT_EQ(full.used_area_mm2, 8100);

  r.settings.fill_rows = false;
  EXPECT_EQ(packed(r).placement_count, 7u);
}

TEST(StickerPacking, CirclesLieInStaggeredRows) {
  StickerRequest r = request({item("c", 50, 50, 5, CutShape::Circle)}, 200);
  r.settings.fill_rows = false;
  // Circle centres in neighbouring rows lie 54 mm apart (50 and the 4 mm spacing) and are shifted
  // by half of that, so the rows are sqrt(54² - 27²) = sqrt(2187), about 46.8 mm, apart.
  const double row = std::sqrt(2187.0);
  const std::vector<std::pair<double, double>> five = {
      {0, 0}, {54, 0}, {108, 0}, {27, row}, {81, row}};
  EXPECT_EQ(positions(packed(r).sheets.at(0)), five);
  // The shifted row also holds three circles, since 27 + 2 × 54 + 50 = 185 stays under 200, so
  // filling it gives 6.
  r.settings.fill_rows = true;
  EXPECT_EQ(packed(r).placement_count, 6u);

  // 150 + 77 passes 200.001: no circle block, each copy its own block on its own shelf.
  r = request({item("c", 150, 150, 2, CutShape::Circle)}, 200);
  const std::vector<std::pair<double, double>> apart = {{0, 0}, {0, 154}};
  EXPECT_EQ(positions(packed(r).sheets.at(0)), apart);
}

TEST(StickerPacking, ATooWideDesignKeepsItsRawSize) {
  // Neither orientation fits the 200 mm media: the design is 300 wide as it stands and 250 wide
  // when turned. It is placed unturned with its own corner at 0, not moved in by the bleed.
  StickerItem wide = item("w", 300, 250, 1);
  wide.bleed_mm = 5;
  const StickerPackResult result = packed(request({wide}, 200));
  const StickerPlacement& p = result.sheets.at(0).placements.at(0);
  EXPECT_EQ(p.x_mm, 0);
  EXPECT_EQ(p.rotation_degrees, 0);
  // The content box still holds the bleed, past the media.
  EXPECT_EQ(result.sheets[0].export_box, (Rect{-5, -5, 305, 255}));
}

TEST(StickerPacking, CopiesAreNumberedPerIdOverTheSheets) {
  // Two items of one id share the numbering; 1200 mm designs take a sheet each.
  StickerRequest r = request({item("a", 40, 1200, 1), item("a", 40, 1200, 1)}, 40);
  // Without long sheets, two designs of 1200 mm cannot share a sheet of 1000 mm, although each
  // still gets one.
  r.settings.allow_long_sheets = false;
  const StickerPackResult result = packed(r);
  ASSERT_EQ(result.sheets.size(), 2u);
  EXPECT_EQ(result.sheets[0].placements.at(0).instance_index, 0u);
  EXPECT_EQ(result.sheets[1].placements.at(0).instance_index, 1u);
  EXPECT_EQ(result.sheets[1].sheet_index, 1u);
  EXPECT_EQ(result.sheet_count, 2u);
  // Each sheet counts as 1220 mm long: the design and the 20 mm preview margin.
  EXPECT_EQ(result.total_area_mm2, 2 * 40 * 1220.0);
}

TEST(StickerPacking, ManualCutMarksShareTheirEdges) {
  StickerRequest r = request({item("a", 50, 30, 2)}, 200);
  r.settings.fill_rows = false;
  r.settings.manual_cut_marks_enabled = true;
  // Copied, not bound by reference, because the result that owns the sheet is a temporary.
  const PackedSheet sheet = packed(r).sheets.at(0);
  // Each entry is x1, x2, y1, y2. The copies start at x 0 and 54. Each has its own upright marks,
  // but the level ones stand only at the outer ends of the row, at x -5 and 104, and serve both
  // copies. That makes 12 marks where two separate copies would have 16.
  const std::vector<std::array<double, 4>> expected = {
      {0, 0, -5, 0},   {0, 0, 30, 35},   {50, 50, -5, 0},   {50, 50, 30, 35},
      {-5, 0, 0, 0},   {104, 109, 0, 0}, {-5, 0, 30, 30},   {104, 109, 30, 30},
      {54, 54, -5, 0}, {54, 54, 30, 35}, {104, 104, -5, 0}, {104, 104, 30, 35}};
  ASSERT_EQ(sheet.manual_cut_marks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const CutMarkSegment& m = sheet.manual_cut_marks[i];
    EXPECT_EQ((std::array{m.x1_mm, m.x2_mm, m.y1_mm, m.y2_mm}), expected[i]) << i;
  }
  EXPECT_EQ(sheet.preview_length_mm, 1000);
}

TEST(StickerPacking, OposMarksRunAlongTheContent) {
  StickerRequest r = request({item("a", 50, 1000, 1)}, 60);
  r.settings.opos_marks_enabled = true;
  const PackedSheet sheet = packed(r).sheets.at(0);
  ASSERT_EQ(sheet.opos_marks.size(), 9u);
  // The squares run from 1000 + 10 down to -10 - 3. That distance of 1023 mm needs three intervals
  // to keep each within 400 mm, so the step is 341 mm.
  const double ys[] = {1010, 669, 328, -13};
  for (int column = 0; column < 2; ++column) {
    for (int j = 0; j < 4; ++j) {
      // The marks are stored one column after the other, each from the highest y down, with the
      // bar last at index 8.
      const OposMark& m = sheet.opos_marks[column * 4 + j];
      EXPECT_EQ(m.kind, OposMarkKind::Square);
      // Both columns keep the 10 mm margin from the content: -10 - 3 = -13 on one side and 50 + 10
      // = 60 on the other.
      EXPECT_EQ(m.x_mm, column == 0 ? -13 : 60);
      EXPECT_EQ(m.y_mm, ys[j]);
      EXPECT_EQ(m.width_mm, 3);
      EXPECT_EQ(m.clearance_mm, 10);
    }
  }
  const OposMark& bar = sheet.opos_marks[8];
  EXPECT_EQ(bar.kind, OposMarkKind::Bar);
  EXPECT_EQ(bar.x_mm, 0);
  EXPECT_EQ(bar.y_mm, 1010);
  EXPECT_EQ(bar.width_mm, 50);
  EXPECT_EQ(bar.height_mm, 3);
  EXPECT_EQ(sheet.preview_length_mm, 1066);
  // The design covers 50 × 1000 of 60 × 1066 mm², which rounds to 78.2 percent.
  EXPECT_EQ(sheet.utilization_percent, 78.2);
  // The export box holds the content alone; the marks lie outside it.
  EXPECT_EQ(sheet.export_box, (Rect{0, 0, 50, 1000}));
}

TEST(StickerPacking, GroupedPartsFillTheBestCandidateSheet) {
  // Three copies side by side would need 300 + 8 + 10 = 318 mm with spacing and margins, over the
  // 300 mm media, so the group takes two and puts the third below.
  StickerRequest r = request({item("a", 100, 100, 3)}, 300);
  r.settings.packing_mode = PackingMode::GroupedParts;
  r.settings.part_margin_mm = 5;
  // Passed in so the test can see that the candidate search did count its shelf tests.
  PackingWork work;
  auto result = pack_sticker_sheets(r, work);
  ASSERT_TRUE(result) << result.error();
  EXPECT_GT(work.shelf_tests, 0u);
  const PackedSheet& sheet = result->sheets.at(0);
  ASSERT_EQ(sheet.part_bounds.size(), 1u);
  EXPECT_EQ(sheet.part_bounds[0].label, "part-1");
  // The part margin lies inside the bounds: 5 + 100 + 4 + 100 + 5 = 214 both ways.
  EXPECT_EQ(sheet.part_bounds[0].bounds, (Rect{0, 0, 214, 214}));
  const std::vector<std::pair<double, double>> expected = {{5, 5}, {109, 5}, {5, 109}};
  EXPECT_EQ(positions(sheet), expected);
  for (const StickerPlacement& p : sheet.placements) EXPECT_EQ(p.part_label, "part-1");

  // No candidate fits media 200: each copy a group of its own.
  r = request({item("a", 100, 100, 2)}, 200);
  r.settings.packing_mode = PackingMode::GroupedParts;
  const PackedSheet apart = packed(r).sheets.at(0);
  ASSERT_EQ(apart.part_bounds.size(), 2u);
  EXPECT_EQ(apart.part_bounds[1].label, "part-2");
  // The second part starts 8 mm after the first, at 108, because groups are set apart by the part
  // gap and not by the 4 mm spacing between copies.
  EXPECT_EQ(apart.part_bounds[1].bounds, (Rect{0, 108, 100, 208}));
}

TEST(StickerPacking, GroupsHoldAtMostTheDistinctItemsAsked) {
  StickerRequest r = request({item("a", 40, 40, 3), item("b", 40, 40, 3)}, 1000);
  r.settings.packing_mode = PackingMode::GroupedParts;
  r.settings.group_max_distinct_items = 1;
  const StickerPackResult result = packed(r);
  // Also ensures that the loops below have placements to look at.
  EXPECT_EQ(result.placement_count, 6u);
  for (const PackedSheet& sheet : result.sheets) {
    for (const StickerPlacement& p : sheet.placements) {
      // All copies of "a" must be in the first part. Any other label must belong to "b", however
      // many parts that takes.
      EXPECT_EQ(p.item_id, p.part_label == "part-1" ? "a" : "b");
    }
  }
}

// Each refusal names its limit and maps to "too-many-items", counted before the work is done.
TEST(StickerPacking, RefusalsBoundCopiesMarksAndLengths) {
  struct Case {
    const char* name;
    StickerRequest request;
    // Text that the message must contain to show which limit was hit.
    const char* names;
  };
  StickerRequest huge_quantity = request({item("a", 10, 10, 1'000'000'000'000'000)}, 1000);
  // Only one copy is asked for, but filling a row on media this wide would add far more than the
  // limit allows.
  StickerRequest wide_rows = request({item("a", 10, 10, 1)}, 1e300);
  // The largest 64-bit count, where adding even one more copy would wrap around to a small number.
  StickerRequest grouped =
      request({item("a", 10, 10, std::numeric_limits<std::uint64_t>::max())}, 1000);
  grouped.settings.packing_mode = PackingMode::GroupedParts;
  StickerRequest long_design = request({item("a", 10, 1e15, 1)}, 1000);
  long_design.settings.opos_marks_enabled = true;
  StickerItem bleeding = item("a", 10, 10, 1);
  // The bleed counts on both sides, and twice 1e308 is past the largest double.
  bleeding.bleed_mm = 1e308;
  StickerRequest overflow = request({bleeding}, 1000);
  const Case cases[] = {
      {"quantity", huge_quantity, "100,000 copies"},
      {"rows on wide media", wide_rows, "100,000 copies"},
      {"grouped quantity", grouped, "100,000 copies"},
      {"opos marks", long_design, "10,000 OPOS marks"},
      {"lengths", overflow, "largest number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called directly, because packed() would report the expected refusal as a failure.
    auto result = pack_sticker_sheets(c.request);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Sticker packing: "));
    EXPECT_NE(result.error().find(c.names), std::string::npos) << result.error();
    // The refusal text is passed through unchanged; the mapping only adds the code.
    const ImpositionError error = imposition_error_message(result.error());
    EXPECT_EQ(error.code, "too-many-items");
    EXPECT_EQ(error.message, result.error());
  }

  // At the limits: exactly 100,000 copies, and a design long enough for 10,000 marks.
  StickerRequest most = request({item("a", 10, 10, limits::kMaxStickerPlacements)}, 1000);
  // A row holds 71 copies, so filling the last of 1,409 rows would give 100,039 and be refused.
  most.settings.fill_rows = false;
  EXPECT_EQ(packed(most).placement_count, limits::kMaxStickerPlacements);
  // (n + 1) squares a column and a bar: n = 4,998 intervals of 400 mm make 9,999 marks.
  StickerRequest marks = request({item("a", 10, 4997 * 400.0, 1)}, 1000);
  marks.settings.opos_marks_enabled = true;
  // With two squares for each step and one bar the count is odd, so 9,999 is the most that the
  // limit of 10,000 lets through; one more interval would give 10,001.
  EXPECT_EQ(packed(marks).sheets.at(0).opos_marks.size(), 9999u);
}

TEST(StickerPacking, HugeFiniteLengthsStayFinite) {
  // A design 10^15 mm long without marks, and circles on a roll wide enough that the row pitch
  // squared overflows: every coordinate is a number.
  StickerRequest r = request({item("a", 10, 1e15, 1)}, 1000);
  // Exact comparison works because whole numbers up to 2^53, about 9 × 10^15, are exact in a
  // double.
  EXPECT_EQ(packed(r).sheets.at(0).preview_length_mm, 1e15 + 20);
  r = request({item("c", 10, 10, 2, CutShape::Circle)}, 1e200);
  // The pitch is about 1e160 and its square would be 1e320, past the largest double of about
  // 1.8e308.
  r.settings.min_spacing_mm = 1e160;
  // Filling a row 1e200 mm wide would run into the copy limit before any coordinate is worked out.
  r.settings.fill_rows = false;
  const PackedSheet sheet = packed(r).sheets.at(0);
  for (const StickerPlacement& p : sheet.placements) {
    EXPECT_TRUE(std::isfinite(p.x_mm) && std::isfinite(p.y_mm));
  }
}

}  // namespace
}  // namespace tunsel::pdf::impose
