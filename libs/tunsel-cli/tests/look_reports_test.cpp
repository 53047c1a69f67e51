// The preview, inspect, text and info reports: every key written (null for a missing value)
// and values rounded when the records are built.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tunsel-cli/reports/info_report.h"
#include "tunsel-cli/reports/inspect_report.h"
#include "tunsel-cli/reports/preview_report.h"
#include "tunsel-cli/reports/rounded_values.h"
#include "tunsel-cli/reports/text_report.h"

namespace tunsel::cli {
namespace {

using platform::json::write_compact;

// Halves go away from zero on both sides: 12.345 becomes 12.35 and -12.345 becomes -12.35. The
// other report tests rely on this same rounding.
TEST(LookReports, Rounding) {
  struct Case {
    double value, step, want;
  };
  for (const Case c : {Case{12.345, 0.01, 12.35}, Case{-12.345, 0.01, -12.35}, Case{0.05, 0.1, 0.1},
                       Case{-0.04, 0.1, 0.0}, Case{2.0004, 0.001, 2.0}, Case{89.96, 0.1, 90.0}}) {
    const double got = round_to_step(c.value, c.step);
    // The tolerance is needed because steps such as 0.01 have no exact binary form.
    EXPECT_NEAR(got, c.want, 1e-12) << c.value;
    // Negative zero equals zero, so the check above cannot see it; it would be written to JSON as
    // -0.0. The case of -0.04 at a step of 0.1 is the one that reaches this.
    EXPECT_FALSE(std::signbit(got) && got == 0) << c.value;
  }
  // 612 points are 8.5 inches, and 8.5 * 25.4 = 215.9 mm. The comparison is exact, so the result
  // must be the double closest to the decimal value.
  EXPECT_EQ(points_to_mm_rounded(612), 215.9);
  EXPECT_EQ(points_to_mm_rounded(792), 279.4);
}

// The findings come in a fixed order: total ink, white overprint, rich black, overprint. Their
// order does not depend on how large the areas are, since the largest one here is last.
TEST(LookReports, PreviewFindingsInOrder) {
  PreviewStats stats;
  stats.pixel_count = 1000;
  stats.over_limit_pixels = 100;
  stats.white_overprint_pixels = 10;
  stats.rich_black_pixels = 20;
  stats.overprint_pixels = 250;
  // The highest ink is a sum of four channels of 0 to 255: 1020 / 255 = 4, which the message gives
  // as 400%.
  stats.max_total_ink = 1020;
  // The area of a finding is its pixel count divided by all pixels: 100 / 1000 = 0.1 for the ink
  // limit and 250 / 1000 = 0.25 for overprint.
  const auto findings = preview_findings(stats, 287.5, 95);
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(write_compact(serialize_preview_finding(findings[0])),
            R"({"code":"total-ink-over-limit","severity":"warning","area":0.1,"message":)"
            R"("The total ink is above 287.5% (the highest is 400%). The ink can set off or )"
            R"(dry slowly there."})");
  EXPECT_EQ(findings[1].code, "white-overprint");
  EXPECT_EQ(findings[1].severity, "risk");
  EXPECT_EQ(findings[2].message,
            "Rich black: 95% or more black with cyan, magenta or yellow. Small text and thin "
            "lines in rich black can print with color fringes.");
  EXPECT_EQ(findings[3].code, "overprint");
  EXPECT_DOUBLE_EQ(findings[3].area, 0.25);
  // Only counts above 0 are findings; an empty image divides by 1.
  PreviewStats empty;
  empty.overprint_pixels = 3;
  const auto one = preview_findings(empty, 300, 100);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].area, 3.0);
  // Percentages in the messages never take an exponent, however large or small.
  const auto plain = preview_findings(stats, 1000000, 0.00001);
  // The finding is still there though its limit is far above the 400% reached: the pixel counts
  // decide, and the two percentages only fill in the text.
  EXPECT_TRUE(plain[0].message.starts_with("The total ink is above 1000000% ("));
  EXPECT_TRUE(plain[2].message.starts_with("Rich black: 0.00001% or more black"));
}

// Only file, view and dpi are set. Values that were not measured are null, while lists without
// entries are [], so a reader can rely on each key being there.
TEST(LookReports, PreviewNullsAndKeys) {
  PreviewReport report;
  report.file = "a.pdf";
  report.view = "composite";
  report.dpi = 96;
  EXPECT_EQ(write_compact(serialize_preview_report(report)),
            R"({"schema":"tunsel.preview/1","tunsel_version":"0.1.0","file":"a.pdf","page":1,)"
            R"("view":"composite","dpi":96.0,"width":0,"height":0,"out":null,"region_pt":null,)"
            R"("colorants":[],"warnings":[],"overprint":true,"hidden":[],)"
            R"("total_ink_limit":null,"max_total_ink":null,"area_over_limit":null,)"
            R"("findings":[]})");
}

TEST(LookReports, InspectObjectRecords) {
  ColorantTable colorants;
  InspectObject fill;
  fill.kind = ObjectKind::Fill;
  // The corners are rounded to 0.01 one by one and are not put in order: 12.345 becomes 12.35 and
  // stays ahead of the smaller 10.0. The -0.001 is written as 0.0, without a sign.
  fill.bbox = {12.345, -0.001, 10.004, 5};
  // Inks refer to the colorant table by an index from 0, so 1 is Magenta. The table has no entry
  // 9; the ink is kept with an empty name and its value.
  fill.inks = {{1, 0.5f}, {9, 1.0f}};
  fill.blend_mode = BlendMode::ColorDodge;
  fill.soft_mask = SoftMaskKind::Alpha;
  // Opacity is not rounded. The float 0.1f is widened to a double, which is why the expected text
  // has so many digits.
  fill.opacity = 0.1f;
  EXPECT_EQ(write_compact(serialize_object_json(object_json(fill, colorants))),
            R"({"kind":"fill","depth":0,"bbox_pt":[12.35,0.0,10.0,5.0],)"
            R"("inks":[{"name":"Magenta","value":0.5},{"name":"","value":1.0}],)"
            R"("overprint":false,"white_overprint":false,"opacity":0.10000000149011612,)"
            R"("blend_mode":"ColorDodge","soft_mask":"alpha","stroke_width_pt":null,)"
            R"("image":null,"group":null})");

  InspectObject image;
  image.kind = ObjectKind::Image;
  image.depth = 2;
  image.stroke_width = 1.23456;
  // Resolutions are rounded to 0.1, so 299.96 becomes 300.0. The stroke width above uses the finer
  // step of 0.001 and becomes 1.235.
  image.image = InspectImage{4, 2, 72.04, 299.96, ObjectRef{12, 0}, ImageAlphaKind::SoftMask};
  image.group = InspectGroup{true, false};
  const Json tree = serialize_object_json(object_json(image, colorants));
  EXPECT_EQ(write_compact(tree["image"]),
            R"({"width":4,"height":2,"ppi_x":72.0,"ppi_y":300.0,"object":"12 0 R",)"
            R"("alpha":"soft-mask"})");
  EXPECT_EQ(tree["stroke_width_pt"], 1.235);
  EXPECT_EQ(write_compact(tree["group"]), R"({"isolated":true,"knockout":false})");
  // An image without an object reference or without an alpha source keeps both keys, with null
  // values.
  image.image->object.reset();
  image.image->alpha = ImageAlphaKind::None;
  const Json bare = serialize_object_json(object_json(image, colorants));
  EXPECT_TRUE(bare["image"]["object"].is_null());
  EXPECT_TRUE(bare["image"]["alpha"].is_null());

  InspectPointReport report;
  report.file = "a.pdf";
  EXPECT_EQ(write_compact(serialize_inspect_point_report(report)),
            R"({"schema":"tunsel.inspect/1","tunsel_version":"0.1.0","file":"a.pdf","page":1,)"
            R"("x":0.0,"y":0.0,"radius":0.0,"width_pt":0.0,"height_pt":0.0,"colorants":[],)"
            R"("objects":[],"warnings":[]})");
}

TEST(LookReports, TextPages) {
  ExtractedText text;
  text.lines = {{"Hello world", 10.004, 20.006, 11.996, -0.04}, {"Down", 1, 2, 3, 89.96}};
  text.glyph_count = 14;
  EXPECT_EQ(write_compact(serialize_text_page(text_page(3, text))),
            R"({"page":3,"text":"Hello world\nDown","lines":[)"
            R"({"text":"Hello world","x":10.0,"y":20.01,"size":12.0,"angle":0.0},)"
            R"({"text":"Down","x":1.0,"y":2.0,"size":3.0,"angle":90.0}],)"
            R"("glyphs":14,"glyphs_without_unicode":0,"warnings":[]})");
  // A single glyph without Unicode is enough for the warning; with none, the list above stayed
  // empty.
  text.glyphs_without_unicode = 1;
  const TextPage missing = text_page(1, text);
  ASSERT_EQ(missing.warnings.size(), 1u);
  EXPECT_EQ(missing.warnings[0].code, "glyphs-without-unicode");
  const TextPage blank = text_page(1, ExtractedText{});
  EXPECT_EQ(write_compact(serialize_text_page(blank)),
            R"({"page":1,"text":"","lines":[],"glyphs":0,"glyphs_without_unicode":0,)"
            R"("warnings":[]})");
}

// Size in pixels is points / 72 * dpi: at 150 dpi, 612 points give 1275 and 792 give 1650. The
// page never receives colorants, so the Cyan entry comes from the default table.
TEST(LookReports, InfoPages) {
  RecordedPage letter;
  letter.width_pt = 612;
  letter.height_pt = 792;
  letter.warnings.insert(RecordWarning::NaiveRgbConversion);
  const InfoPage page = info_page(1, letter, 150, 2.5);
  EXPECT_EQ(page.width_mm, 215.9);
  EXPECT_EQ(page.height_mm, 279.4);
  EXPECT_EQ(page.width_px, 1275u);
  EXPECT_EQ(page.height_px, 1650u);
  const Json tree = serialize_info_page(page);
  EXPECT_EQ(write_compact(tree["colorants"][0]),
            R"({"name":"Cyan","kind":"process","cmyk":[1.0,0.0,0.0,0.0]})");
  EXPECT_EQ(tree["warnings"][0]["code"], "naive-rgb-conversion");
  EXPECT_EQ(tree["record_ms"], 2.5);
  // A resolution of 0 gives one pixel; 72 dpi whole points.
  EXPECT_EQ(info_page(1, letter, 0, 0).width_px, 1u);
  // At 72 dpi one point is one pixel, so 792 stays 792.
  EXPECT_EQ(info_page(1, letter, 72, 0).height_px, 792u);
  InfoReport report;
  report.file = "a.pdf";
  // The page count is independent of the number of page records: 5 is written although the list
  // holds one page.
  report.page_count = 5;
  report.pages = {page};
  const Json whole = serialize_info_report(report);
  EXPECT_EQ(whole["page_count"], 5);
  // Counters at zero are written too, so the record has the same thirteen keys for an empty page.
  EXPECT_EQ(write_compact(whole["pages"][0]["objects"]),
            R"({"fills":0,"strokes":0,"images":0,"image_pixels":0,"stencil_masks":0,)"
            R"("shadings":0,"tiling_patterns":0,"clips":0,"with_opacity":0,)"
            R"("with_overprint":0,"with_blend_mode":0,"with_soft_mask":0,)"
            R"("transparency_groups":0})");
}

}  // namespace
}  // namespace tunsel::cli
