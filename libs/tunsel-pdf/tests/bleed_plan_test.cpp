// The bleed page plan and the edge records it turns into.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/pdf/edit_document.h"
#include "support/pdf_builder.h"
#include "tunsel-pdf/bleed/page_plan.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::EditDocument;
using platform::pdf::testing::PdfBuilder;

constexpr double kB = 3 * 72 / 25.4;  // 3 mm in points

// The string holds raw page dictionary entries for a one-page document. `*doc` is an lvalue, so
// without `std::move` the return would ask for a copy.
EditDocument open(const std::string& page) {
  auto doc = EditDocument::open_bytes(PdfBuilder::with_pages({page}).bytes());
  EXPECT_TRUE(doc);
  return std::move(*doc);
}

struct PlanCase {
  const char* name;
  const char* page;
  BleedMethod method;
  bool changed;
  bool needs_generation;
  // In each case below, reused plus generated equals the requested depth on every edge. With 1 mm
  // present on the left, about 2.835 units are reused and 5.669 generated, together kB, about
  // 8.504.
  std::array<double, 4> reused;  // top right bottom left, page units
  std::array<double, 4> generated;
  // The larger of the existing bleed box and the trim grown by the depth: an existing 30..170 box
  // stays, since 40 - kB is about 31.5.
  Rect bleed_box;
};

TEST(BleedPagePlan, BoxesAndDepthsByMethod) {
  const PlanCase cases[] = {
      {"trim is the media box",
       "/MediaBox [0 0 100 100]",
       BleedMethod::Auto,
       true,
       true,
       {0, 0, 0, 0},
       {kB, kB, kB, kB},
       {-kB, -kB, 100 + kB, 100 + kB}},
      {"media 10 mm beyond the trim",
       "/MediaBox [0 0 200 200] /TrimBox [40 40 160 160]",
       BleedMethod::Auto,
       true,
       false,
       {kB, kB, kB, kB},
       {0, 0, 0, 0},
       {40 - kB, 40 - kB, 160 + kB, 160 + kB}},
      {"bleed box covers the target",
       "/MediaBox [0 0 200 200] /TrimBox [40 40 160 160] "
       "/BleedBox [30 30 170 170]",
       BleedMethod::Auto,
       false,
       false,
       {kB, kB, kB, kB},
       {0, 0, 0, 0},
       {30, 30, 170, 170}},
      {"1 mm bleed on the left only",
       "/MediaBox [0 0 200 200] /TrimBox [40 40 160 160] "
       "/BleedBox [37.1653543 40 160 160]",
       BleedMethod::Auto,
       true,
       true,
       {0, 0, 0, 40 - 37.16535568237305},
       {kB, kB, kB, kB - (40 - 37.16535568237305)},
       {40 - kB, 40 - kB, 160 + kB, 160 + kB}},
      {"fill ignores hidden art",
       "/MediaBox [0 0 200 200] /TrimBox [40 40 160 160] "
       "/BleedBox [30 30 170 170]",
       BleedMethod::Fill,
       true,
       true,
       {0, 0, 0, 0},
       {kB, kB, kB, kB},
       {30, 30, 170, 170}},
      {"UserUnit 2 halves the page units",
       "/MediaBox [0 0 100 100] /UserUnit 2",
       BleedMethod::Mirror,
       true,
       true,
       {0, 0, 0, 0},
       {kB / 2, kB / 2, kB / 2, kB / 2},
       {-kB / 2, -kB / 2, 100 + kB / 2, 100 + kB / 2}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditDocument doc = open(c.page);
    // The depth goes in as points, while the plan answers in page units: with UserUnit 2, 8.504
    // points become 4.252 units.
    auto plan = plan_bleed_page(doc, 1, doc.page_ids()[0], kB, c.method);
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->changed, c.changed);
    EXPECT_EQ(plan->needs_generation, c.needs_generation);
    for (int k = 0; k < 4; ++k) {
      // The tolerance is tighter than the gap of about 1.4e-6 between the written 37.1653543 and
      // the 37.16535568237305 read back, so the expected depths must use the latter.
      EXPECT_NEAR(plan->reused[k], c.reused[k], 1e-9) << k;
      EXPECT_NEAR(plan->generated[k], c.generated[k], 1e-9) << k;
    }
    EXPECT_NEAR(plan->bleed_box.x0, c.bleed_box.x0, 1e-9);
    EXPECT_NEAR(plan->bleed_box.y0, c.bleed_box.y0, 1e-9);
    EXPECT_NEAR(plan->bleed_box.x1, c.bleed_box.x1, 1e-9);
    EXPECT_NEAR(plan->bleed_box.y1, c.bleed_box.y1, 1e-9);
  }
}

TEST(BleedPagePlan, TooLargeABleedIsRefused) {
  EditDocument doc = open("/MediaBox [0 0 100 100]");
  // About 2.8e40 points is finite as a double but beyond the single-precision maximum of about
  // 3.4e38, so this exercises the range refusal rather than an infinity.
  auto plan = plan_bleed_page(doc, 1, doc.page_ids()[0], 1e40 * 72 / 25.4, BleedMethod::Auto);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(),
            (PdfEditError{"invalid-option", "Requested bleed is too large for PDF coordinates."}));
}

TEST(BleedPagePlan, EdgesAreNamedAfterRotateAndReportedInMillimetres) {
  EditDocument doc = open("/MediaBox [0 0 100 100] /Rotate 270 /UserUnit 2");
  auto plan = plan_bleed_page(doc, 1, doc.page_ids()[0], kB, BleedMethod::Mirror);
  ASSERT_TRUE(plan);
  // Only index 1, the right edge of the unrotated page, gets an image; the other three stay unset.
  BleedImages images;
  images.edges[1] = EdgeImage{{}, 5, 7, {}};
  const auto edges = fill_bleed_edges(*plan, &images, BleedMethod::Mirror);
  // Records keep the unrotated order of top, right, bottom, left; only the names turn. Rotating
  // 270 degrees clockwise brings the page's top to the viewer's left and its right edge to the
  // top.
  EXPECT_EQ(edges[0].edge, "left");
  EXPECT_EQ(edges[1].edge, "top");
  EXPECT_EQ(edges[2].edge, "right");
  EXPECT_EQ(edges[3].edge, "bottom");
  // The code follows the presence of an image: edge 0 has none and reports hidden content,
  // although the plan generates bleed there.
  EXPECT_EQ(edges[0].code, "hidden-content");
  EXPECT_EQ(edges[1].code, "mirror-fallback");
  EXPECT_EQ(edges[1].width_px, 5u);
  EXPECT_EQ(edges[1].height_px, 7u);
  // 4.252 units times UserUnit 2 times 25.4 / 72 gives back 3 mm.
  EXPECT_NEAR(edges[2].generated_mm, 3.0, 1e-12);
  EXPECT_EQ(edges[2].reused_mm, 0.0);
}

}  // namespace
}  // namespace tunsel::pdf
