// Planning an inspected document: page selection and its bound, frames times the scale, the
// page matrix by rotation, the warning filter for the selected pages, and the error record.
#include "tunsel-grommet/grommet_planning.h"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "support/requests.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

// `pages` pages of 300 x 200 mm (MediaBox frames).
InspectReport inspected(std::size_t pages, std::vector<SizeMm> orders = {}) {
  // Converts millimetres to points: 300 x 72 / 25.4 = 850.394 and 200 x 72 / 25.4 = 566.929.
  const std::string box = fmt::format("[0 0 {} {}]", 300 * 72 / 25.4, 200 * 72 / 25.4);
  auto inspection = inspect_grommet_document(
      memory_source(simple_pdf(std::vector<std::string>(pages, "0 0 m"), box)), orders);
  EXPECT_TRUE(inspection) << inspection.error().message;
  // A failed inspection is already recorded above; the empty report keeps the caller from
  // dereferencing an error.
  return inspection ? std::move(inspection->report) : InspectReport{};
}

TEST(GrommetPlanning, PlansTheSelectedPages) {
  const InspectReport report = inspected(3);
  auto planning = plan_grommet_marks(report, top_edge_request(), std::nullopt, {});
  ASSERT_TRUE(planning) << planning.error().message;
  // Selected pages are indexes counted from 0.
  EXPECT_EQ(planning->selected, (std::vector<std::uint64_t>{0, 1, 2}));
  ASSERT_EQ(planning->findings.size(), 1u);
  EXPECT_EQ(planning->findings[0].code, "file-size-used");
  // The total covers all selected pages: 3 pages with 4 marks each.
  EXPECT_EQ(planning->plan.total_count, 12u);
  // Four marks spread evenly from 10 to 290 mm are 280 / 3 = 93.333 apart, so the second is at
  // 103.333.
  EXPECT_NEAR(planning->plan.frames[0]->marks_mm[1].x, 103.333, 0.001);
  EXPECT_EQ(planning->matrices.size(), 3u);

  GrommetRequest scaled = top_edge_request();
  scaled.scale = 2;
  // The flag says that the request itself gave a scale; the value alone does not show that, since
  // it has a default.
  planning = plan_grommet_marks(report, scaled, std::nullopt, {.scale = true});
  ASSERT_TRUE(planning);
  // The 300 mm page is planned at twice its size, so the frame is 600 mm wide.
  EXPECT_NEAR(planning->frames[0].width, 600, 1e-9);
}

TEST(GrommetPlanning, PageSelectionBound) {
  // One page more than the bound of 200.
  const InspectReport many = inspected(201);
  auto refused = plan_grommet_marks(many, top_edge_request(), std::nullopt, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "too-many-pages");
  EXPECT_EQ(refused.error().message, "201 pages would get marks");
  EXPECT_EQ(refused.error().details, platform::json::Json::parse(R"({"count":201,"max":200})"));
  GrommetRequest first = top_edge_request();
  first.pages = PageSelection::First;
  // The bound counts the pages that would get marks, not the pages of the document, so the same
  // 201-page report is accepted when only the first is selected.
  auto one = plan_grommet_marks(many, first, std::nullopt, {});
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_EQ(one->selected, (std::vector<std::uint64_t>{0}));
}

TEST(GrommetPlanning, RefusalsBecomeRecords) {
  const InspectReport report = inspected(1, {{630, 891}});
  // The pages measure 300 x 200 mm and the order 630 x 891 mm.
  auto mismatch = plan_grommet_marks(report, top_edge_request(), SizeMm{630, 891}, {});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().code, "size-mismatch");
  GrommetRequest bad = top_edge_request();
  // A failed field check names the field both as the message and in the details.
  bad.inset_mm = 1;
  auto invalid = plan_grommet_marks(inspected(1), bad, std::nullopt, {});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().code, "invalid-request");
  EXPECT_EQ(invalid.error().message, "insetMm");
  EXPECT_EQ(invalid.error().details, platform::json::Json::parse(R"({"field":"insetMm"})"));
  GrommetRequest tiny = top_edge_request();
  // A positive subnormal number, so the check of the scale field accepts it. Dividing 72 / 25.4 by
  // it gives about 2.8e320, beyond the largest double, and the matrix becomes infinite.
  tiny.scale = 1e-320;
  auto matrix = plan_grommet_marks(inspected(1), tiny, std::nullopt, {.scale = true});
  ASSERT_FALSE(matrix);
  EXPECT_EQ(matrix.error().code, "invalid-request");
  EXPECT_EQ(matrix.error().message, "the page matrix is not finite");

  // With an empty message the record falls back to the kind in camel case followed by the details
  // as JSON, so it always has something to show.
  const GrommetError empty = session_error_record(
      StrictError::with_number(StrictError(StrictErrorKind::BrokenContent, ""), "page", 3));
  EXPECT_EQ(empty.code, "broken-content");
  EXPECT_EQ(empty.message, R"(brokenContent {"page":3})");
  EXPECT_EQ(camel_to_kebab("pageSizeMismatch"), "page-size-mismatch");
  // Digits and an existing hyphen pass through as they are, and no second hyphen is added after
  // one.
  EXPECT_EQ(camel_to_kebab("noTrimBoxCrop-2x"), "no-trim-box-crop-2x");
}

TEST(GrommetPlanning, PageMatrixByRotation) {
  PageRecord page;
  // The box does not start at 0 and its sides differ, so a mixed-up corner or axis changes the
  // expected numbers.
  page.media_box = {10, 20, 110, 220};
  const double k = 72 / 25.4;
  // The matrix takes millimetres from the top left of the page as displayed, y downward, to
  // points. Its last two values are where that corner lies in the unrotated box: (10, 220) at 0
  // degrees, (10, 20) at 90, (110, 20) at 180 and (110, 220) at 270. At 0 degrees, 25.4 mm to the
  // right leads to (82, 220).
  struct Case {
    std::uint16_t rotate;
    Affine expected;
  } cases[] = {
      {0, {k, 0, 0, -k, 10, 220}},
      {90, {0, k, k, 0, 10, 20}},
      {180, {-k, 0, 0, k, 110, 20}},
      {270, {0, -k, -k, 0, 110, 220}},
  };
  for (const Case& c : cases) {
    page.rotate = c.rotate;
    auto m = page_matrix(page, 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, c.expected) << c.rotate;
  }
  page.rotate = 0;
  page.user_unit = 2;
  // A user unit of 2 makes each unit twice as large, so a millimetre takes half as many: 72 /
  // 50.8, about 1.417.
  EXPECT_DOUBLE_EQ(page_matrix(page, 1)->a, 72 / (25.4 * 2));
  auto infinite = page_matrix(page, 1e-320);
  ASSERT_FALSE(infinite);
  EXPECT_EQ(infinite.error().message, "the page matrix is not finite");
  EXPECT_EQ(std::get<std::string>(infinite.error().details.at("field")), "scale");
}

TEST(GrommetPlanning, WarningsConcernTheSelectedPages) {
  InspectReport report;
  // Pages 0 and 1 have a TrimBox and the ordered size. Page 2 falls back to the MediaBox and has
  // its sides swapped, so it is the only page that the box and size warnings can concern.
  report.pages = {{0, BoxKind::Trim, 0, 1, {210, 297}},
                  {1, BoxKind::Trim, 0, 1, {210, 297}},
                  {2, BoxKind::Media, 0, 1, {297, 210}}};
  report.page_records.resize(3);
  // Only page 1 has this set, which together with RGB marks ties the color warning to that page.
  report.page_records[1].default_rgb = true;
  report.mark_color = MarkColor::Rgb;
  const std::vector<SizeMm> orders{{210, 297}};
  const auto applies = [&](std::string code, std::vector<std::uint64_t> selected) {
    return warning_applies_to_pages(Issue(std::move(code)), report, orders, selected);
  };
  EXPECT_TRUE(applies("noTrimBoxMedia", {0, 1, 2}));
  EXPECT_FALSE(applies("noTrimBoxMedia", {0}));
  // No page uses the CropBox, so selecting all of them still does not make this warning apply.
  EXPECT_FALSE(applies("noTrimBoxCrop", {0, 1, 2}));
  // 297 x 210 does not count as a match for an order of 210 x 297; one such page in the selection
  // is enough.
  EXPECT_TRUE(applies("pageSizeMismatch", {0, 2}));
  EXPECT_FALSE(applies("pageSizeMismatch", {0, 1}));
  EXPECT_FALSE(applies("pageSizeMismatch", {}));
  EXPECT_TRUE(applies("colorRemapped", {1}));
  // Index 7 lies beyond the three page records and must be passed over, not read.
  EXPECT_FALSE(applies("colorRemapped", {0, 2, 7}));
  // A code that is not tied to particular pages applies even with an empty selection.
  EXPECT_TRUE(applies("marksReplaced", {}));
}

}  // namespace
}  // namespace tunsel::grommet
