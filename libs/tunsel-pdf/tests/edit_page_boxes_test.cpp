/*
 * Checks how page boxes are read from a page dictionary and how numbers and rectangles are written
 * back as PDF operands. The box tests build a one-page file in memory, query object 3 and compare
 * either the values or the exact error text, so a reworded message fails here. The number tests
 * call the formatting and rounding functions directly, with inputs at the edges of double and
 * float.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/edit/pdf_numbers.h"

namespace tunsel::pdf {
namespace {

using testing::open_edit;
using testing::PdfBuilder;

// A one-page file with `entries` on the page and `root` on its Pages node; the page is 3.
platform::pdf::EditDocument page_with(const std::string& entries, const std::string& root = "") {
  return open_edit(PdfBuilder::with_pages({entries}, root));
}

// An array of the wrong length stops the search with an error, while a value that is no array,
// such as /Letter, counts as absent and lets the next kind be tried.
TEST(PageBox, TakesTheFirstKindPresentInAnyCornerOrder) {
  struct Case {
    std::string entries;
    std::vector<PageBoxKind> kinds;
    std::string expected;  // "Kind x y w h" or the message
  };
  using K = PageBoxKind;
  const Case cases[] = {
      {"/MediaBox [0 0 595 842]", {K::TrimBox, K::MediaBox}, "MediaBox 0 0 595 842"},
      {"/MediaBox [595 842 0 0]", {K::TrimBox, K::MediaBox}, "MediaBox 0 0 595 842"},
      {"/MediaBox [0 0 100 100 7]", {K::MediaBox}, "MediaBox 0 0 100 100"},
      {"/TrimBox [0 0 100] /MediaBox [0 0 9 9]",
       {K::TrimBox, K::MediaBox},
       "TrimBox does not contain four coordinates"},
      {"/MediaBox [0 0 0 842]", {K::MediaBox}, "MediaBox must have non-zero width and height"},
      {"/MediaBox [0 /a 1 1]", {K::MediaBox}, "Invalid MediaBox y0"},
      {"/MediaBox /Letter /CropBox [1 1 5 5]", {K::MediaBox, K::CropBox}, "CropBox 1 1 4 4"},
      {"", {K::MediaBox, K::CropBox}, "Page is missing MediaBox/CropBox"},
  };
  for (const Case& c : cases) {
    auto doc = page_with(c.entries);
    // The order of the kinds is the order of preference, so the result also carries which kind was
    // found.
    auto box = page_box(doc, {3, 0}, c.kinds);
    // Both outcomes become one string, so a single table covers boxes and messages. Width and
    // height are differences: CropBox [1 1 5 5] reads as 1 1 4 4.
    std::string got =
        box ? std::string(page_box_key(box->first)) + " " + format_pdf_number(box->second.x) + " " +
                  format_pdf_number(box->second.y) + " " + format_pdf_number(box->second.width) +
                  " " + format_pdf_number(box->second.height)
            : box.error();
    EXPECT_EQ(got, c.expected) << c.entries;
  }
  auto doc = page_with("");
  EXPECT_EQ(page_box(doc, {1, 0}, std::vector<PageBoxKind>{K::MediaBox}).error(),
            "Page is missing MediaBox");  // the catalog: a dictionary without boxes
  EXPECT_EQ(page_box(doc, {40, 0}, std::vector<PageBoxKind>{K::MediaBox}).error(),
            "Page object is not a dictionary");
}

// This reader is stricter than page_box: swapped corners and a fifth array element, both accepted
// there, are errors here.
TEST(ReadPageBoxes, ChecksTheGeometry) {
  auto doc = page_with("/MediaBox [0 0 612 792] /CropBox [-10 -10 700 700] /Rotate -90");
  auto boxes = read_page_boxes(doc, {3, 0});
  ASSERT_TRUE(boxes) << boxes.error().message;
  // The crop box is clipped to the media box: -10 rises to 0, 700 falls to 612 across, and 700
  // stays below 792 upward.
  EXPECT_EQ(boxes->crop, (Rect{0, 0, 612, 700}));
  // Without a TrimBox the trim takes the clipped crop box, while a missing bleed stays empty.
  EXPECT_EQ(boxes->trim, boxes->crop);
  EXPECT_FALSE(boxes->bleed);
  // Rotation is normalised into 0 to 359: -90 + 360 = 270, and below 450 - 360 = 90.
  EXPECT_EQ(boxes->rotate, 270);
  EXPECT_EQ(boxes->user_unit, 1);

  auto inherited =
      page_with("/UserUnit 2 /BleedBox [0 0 100 100]", "/MediaBox [0 0 100 100] /Rotate 450");
  boxes = read_page_boxes(inherited, {3, 0});
  ASSERT_TRUE(boxes) << boxes.error().message;
  EXPECT_EQ(boxes->rotate, 90);
  EXPECT_EQ(boxes->user_unit, 2);
  EXPECT_EQ(boxes->bleed, (Rect{0, 0, 100, 100}));

  const std::string generic = invalid_page_box_error().message;
  const std::string rotation = "Rotate must be a multiple of 90 degrees.";
  struct Case {
    std::string entries;
    std::string message;
  };
  // Unlike a crop box, a trim box reaching outside the media box or the bleed box is refused, not
  // clipped. A real 90.0 fails as a wrong type, hence the generic message instead of the rotation
  // one.
  const Case failures[] = {
      {"/MediaBox [0 0 612 792] /TrimBox [0 0 700 700]", generic},
      {"/MediaBox [0 0 612 792] /TrimBox [10 10 100 100] /BleedBox [20 20 90 90]", generic},
      {"/MediaBox [0 0 612 792] /UserUnit 0", generic},
      {"/MediaBox [612 792 0 0]", generic},
      {"/MediaBox [0 0 612 792 5]", generic},
      {"/MediaBox [0 0 612 792] /Rotate 45", rotation},
      {"/MediaBox [0 0 612 792] /Rotate 90.0", generic},
      {"", generic},
      // Past the coordinate limit; the object model alone wraps it to 200.
      {"/MediaBox [0 0 200 4294967496]", generic},
      {"/MediaBox [0 0 200 200] /CropBox [0 0 200 4294967496]", generic},
  };
  for (const Case& c : failures) {
    auto page = page_with(c.entries);
    auto result = read_page_boxes(page, {3, 0});
    ASSERT_FALSE(result) << c.entries;
    EXPECT_EQ(result.error(), (PdfEditError{"invalid-page-box", c.message})) << c.entries;
  }
}

TEST(PdfNumbers, FormatsExactDecimals) {
  EXPECT_EQ(format_pdf_number(12.5), "12.5");
  EXPECT_EQ(format_pdf_number(100), "100");
  // Output stops at 48 decimals, which is also why -1e-60 prints as plain 0 without a sign.
  EXPECT_EQ(format_pdf_number(0.1), "0.100000000000000005551115123125782702118158340454");
  EXPECT_EQ(format_pdf_number(-0.0), "0");
  EXPECT_EQ(format_pdf_number(-1e-60), "0");
  EXPECT_EQ(format_pdf_number(-2.25), "-2.25");
  // Corners become origin and size: 110 - 10 = 100 and 70 - 20 = 50.
  EXPECT_EQ(format_rect_operands({10, 20, 110, 70}), "10 20 100 50 re\n");
}

TEST(PdfNumbers, RoundsRectanglesOutwardToFloats) {
  // The float nearest to 0.1 lies slightly above it, so plain rounding would move the lower corner
  // inward.
  const Rect r = round_rect_outward({0.1, 0.1, 0.3, 0.3});
  EXPECT_LT(r.x0, 0.1);
  EXPECT_LT(r.y0, 0.1);
  EXPECT_GT(r.x1, 0.3);
  EXPECT_GT(r.y1, 0.3);
  for (double v : {r.x0, r.y0, r.x1, r.y1})
    EXPECT_EQ(static_cast<double>(static_cast<float>(v)), v);
  EXPECT_EQ(round_rect_outward({1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
  // Each side rounds in its own direction even below float range: 1e-50 goes down to 0 as x0 but
  // up to the smallest positive float as x1.
  const Rect tiny = round_rect_outward({1e-50, -1e-50, 1e-50, -1e-50});
  EXPECT_EQ(tiny.x0, 0);
  EXPECT_EQ(tiny.y0, -static_cast<double>(std::nextafterf(0, 1)));
  EXPECT_EQ(tiny.x1, static_cast<double>(std::nextafterf(0, 1)));
  // Beyond float range, rounding inward of infinity gives the largest finite float, so no infinity
  // reaches the result.
  const Rect huge = round_rect_outward({1e300, 0, -1e300, 0});
  EXPECT_EQ(huge.x0, std::numeric_limits<float>::max());
  EXPECT_EQ(huge.x1, -std::numeric_limits<float>::max());
  EXPECT_TRUE(std::isnan(round_rect_outward({NAN, 0, 0, 0}).x0));
}

}  // namespace
}  // namespace tunsel::pdf
