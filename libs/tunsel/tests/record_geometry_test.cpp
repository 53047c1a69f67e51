/*
 * Compares page sizes, page transforms, and trim and bleed boxes read from one fixture PDF with
 * fixed expected values. The first test pairs row i of its table with page i, so the rows must
 * keep the fixture's page order; the second reads the two pages after those rows, and page 0. Each
 * of the two opens the document again, so they share no state. The last test gives the loader
 * bytes that are no PDF and checks the error text.
 */
#include <gtest/gtest.h>

#include "support/fixture_pages.h"
#include "tunsel/page_geometry.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

TEST(PageGeometry, SizesAndTransforms) {
  struct Case {
    const char* name;
    double width, height;
    Affine transform;
  };
  // EXPECT_DOUBLE_EQ allows a difference of four units in the last place of a double, far less
  // than rounding to float can cost, so the expected sizes go through float too.
  const double a4w = static_cast<float>(kA4WidthPt), a4h = static_cast<float>(kA4HeightPt);
  const Case cases[] = {
      {"no MediaBox anywhere", a4w, a4h, {1, 0, 0, -1, 0, a4h}},
      {"MediaBox and CropBox disjoint", a4w, a4h, {1, 0, 0, -1, -200, 200 + a4h}},
      {"0.5 x 200 visible box", 1, 200, {1, 0, 0, -1, 0, 200}},
      {"Rotate 90", 100, 200, {0, 1, 1, 0, 0, 0}},
      {"Rotate 180", 200, 100, {-1, 0, 0, 1, 200, 0}},
      {"Rotate 270", 100, 200, {0, -1, -1, 0, 100, 200}},
      {"UserUnit 2", 1224, 1584, {2, 0, 0, -2, 0, 1584}},
      {"UserUnit 0", 612, 792, {1, 0, 0, -1, 0, 792}},
      {"UserUnit -1", 612, 792, {1, 0, 0, -1, 0, 792}},
  };
  auto opened = testing::open_fixture_document("record", "geometry.pdf");
  ASSERT_TRUE(opened);
  const SourceDocument& doc = *opened;
  ASSERT_EQ(doc.page_count(), 11u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto g = page_geometry_at(doc, i);
    ASSERT_TRUE(g) << c.name;
    EXPECT_DOUBLE_EQ(g->width_pt, c.width) << c.name;
    EXPECT_DOUBLE_EQ(g->height_pt, c.height) << c.name;
    const Affine& t = g->page_transform;
    const double got[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
    const double want[6] = {c.transform.a, c.transform.b, c.transform.c,
                            c.transform.d, c.transform.e, c.transform.f};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << c.name << " coef " << k;
  }
  // Valid indices end at 10, so the page count itself, 11, is the first index that must fail.
  EXPECT_FALSE(page_geometry_at(doc, doc.page_count()));
}

TEST(PageGeometry, TrimAndBleedBoxes) {
  auto opened = testing::open_fixture_document("record", "geometry.pdf");
  ASSERT_TRUE(opened);
  const SourceDocument& doc = *opened;
  // TrimBox [500 700 100 100] is normalised; a BleedBox of zero height is none.
  auto boxes = read_trim_and_bleed_boxes(doc, 9);
  ASSERT_TRUE(boxes);
  ASSERT_TRUE(boxes->trim);
  // Box holds x, y, width and height with y down. The sorted corners are x 100..500 and y
  // 100..700, so the top is 792 - 700 = 92 and the size 400 by 600.
  EXPECT_EQ(*boxes->trim, (Box{100, 92, 400, 600}));
  EXPECT_FALSE(boxes->bleed);
  EXPECT_EQ(boxes->page, (Box{0, 0, 612, 792}));
  // A TrimBox that only touches the MediaBox's edge is none; Rotate -90 turns the page.
  auto touching = read_trim_and_bleed_boxes(doc, 10);
  ASSERT_TRUE(touching);
  EXPECT_FALSE(touching->trim);
  EXPECT_EQ(touching->page, (Box{0, 0, 792, 612}));
  // No boxes at all.
  auto plain = read_trim_and_bleed_boxes(doc, 0);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->trim);
  EXPECT_FALSE(plain->bleed);
  EXPECT_FALSE(read_trim_and_bleed_boxes(doc, doc.page_count()));
}

TEST(OpenDocument, LoadErrorsCarryTheReaderReason) {
  const std::string text = "not a pdf at all";
  auto bad =
      open_document(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "cannot load the PDF file: Invalid");
}

}  // namespace
}  // namespace tunsel
