// The extent of placed images and forms: matrices, form BBoxes and matrices, other painting,
// names stored with a slash, nesting and work bounds.
#include "tunsel-pdf/content/content_extent.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/pdf/document.h"
#include "support/pdf_builder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::testing::PdfBuilder;

constexpr const char* kImage = "/Type /XObject /Subtype /Image /Width 1 /Height 1";

struct Walked {
  std::optional<Rect> rect;
  ContentExtent extent;
  Affine matrix;
};

// Walks `content` with the page's resources `resources`; objects from 10 up come from `extra`.
Walked walk(const std::string& content, const std::string& resources,
            const std::function<void(PdfBuilder&)>& extra) {
  PdfBuilder builder = PdfBuilder::with_pages({"/Resources " + resources});
  extra(builder);
  auto document = platform::pdf::Document::open_bytes(builder.bytes());
  EXPECT_TRUE(document);
  auto operations = parse_page_content(content);
  EXPECT_TRUE(operations) << content;
  Walked out;
  walk_content_extent(*operations, document->page(0)->resources, out.matrix, 0, out.extent);
  out.rect = extent_rect(out.extent);
  return out;
}

void image_10(PdfBuilder& b) { b.stream(10, kImage, "x"); }

TEST(ContentExtent, PlacedImagesAndForms) {
  const std::string xobjects = "<< /XObject << /Im0 10 0 R /Fm0 11 0 R /#2FSl 10 0 R >> >>";
  const auto objects = [](PdfBuilder& b) {
    image_10(b);
    b.stream(11, "/Subtype /Form /BBox [0 0 200 100]", "0 0 1000 1000 re f");
  };
  struct Case {
    std::string content;
    std::optional<Rect> rect;
  };
  const Case cases[] = {
      {"q 100 0 0 50 10 20 cm /Im0 Do Q", Rect{10, 20, 110, 70}},
      {"1 0 0 1 50 50 cm /Fm0 Do", Rect{50, 50, 250, 150}},
      {"0 0 10 10 re f q 100 0 0 50 10 20 cm /Im0 Do Q", std::nullopt},
      {"0 0 10 10 re W n q 100 0 0 50 10 20 cm /Im0 Do Q", Rect{10, 20, 110, 70}},
      {"BT /F1 12 Tf (a) Tj ET /Im0 Do", std::nullopt},
      {"/Im0 Do /Sh0 sh", std::nullopt},
      {"Q Q 2 0 0 2 0 0 cm /Im0 Do", Rect{0, 0, 2, 2}},               // a Q with nothing saved
      {"1 0 0 (x) 0 0 cm 3 0 0 3 0 0 cm /Im0 Do", Rect{0, 0, 3, 3}},  // a cm of non-numbers
      {"/Sl Do", Rect{0, 0, 1, 1}},                                   // stored under "/Sl"
      {"(/Im0) Do", Rect{0, 0, 1, 1}},
      {"/Missing Do Do", std::nullopt},
      {"0 -1 1 0 0 10 cm /Im0 Do", Rect{0, 9, 1, 10}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(walk(c.content, xobjects, objects).rect, c.rect) << c.content;
}

TEST(ContentExtent, MatrixEndsAsTheContentLeavesIt) {
  Walked walked = walk("q 2 0 0 2 0 0 cm Q 1 0 0 1 5 6 cm", "<< >>", [](PdfBuilder&) {});
  EXPECT_EQ(walked.matrix, (Affine{1, 0, 0, 1, 5, 6}));
}

TEST(ContentExtent, FormMatrixAndContentWithoutBBox) {
  const auto objects = [](PdfBuilder& b) {
    image_10(b);
    // No BBox: its content is walked, under its own Matrix and with its own resources.
    b.stream(11, "/Subtype /Form /Matrix [2 0 0 2 0 0] /Resources << /XObject << /I 10 0 R >> >>",
             "10 0 0 10 1 1 cm /I Do");
    b.stream(12, "/Subtype /Form /Matrix [1 0 0 1 5 5] /BBox [0 0 10 10]", "");
  };
  const std::string resources = "<< /XObject << /Fm1 11 0 R /Fm2 12 0 R >> >>";
  EXPECT_EQ(walk("/Fm1 Do", resources, objects).rect, (Rect{2, 2, 22, 22}));
  EXPECT_EQ(walk("/Fm2 Do", resources, objects).rect, (Rect{5, 5, 15, 15}));
}

// Forms 11, 12, ... each draw the next; the last draws the image.
std::function<void(PdfBuilder&)> form_chain(int forms, int fan_out = 1) {
  return [=](PdfBuilder& b) {
    image_10(b);
    for (int i = 0; i < forms; ++i) {
      const bool last = i + 1 == forms;
      std::string content;
      for (int k = 0; k < fan_out; ++k) content += last ? "/I Do " : "/N Do ";
      b.stream(11 + i,
               "/Subtype /Form /Resources << /XObject << /I 10 0 R /N " + std::to_string(12 + i) +
                   " 0 R >> >>",
               content);
    }
  };
}

TEST(ContentExtent, NestingAndWorkAreBounded) {
  const std::string resources = "<< /XObject << /F 11 0 R >> >>";
  const auto depth = static_cast<int>(limits::kMaxExtentFormDepth);
  EXPECT_EQ(walk("/F Do", resources, form_chain(depth)).rect, (Rect{0, 0, 1, 1}));
  EXPECT_EQ(walk("/F Do", resources, form_chain(depth + 1)).rect, std::nullopt);
  // Ten placements per level, eight levels: the walk stops counting and calls it unknown.
  const Walked wide = walk("/F Do", resources, form_chain(depth, 10));
  EXPECT_TRUE(wide.extent.paints_other_content);
  EXPECT_EQ(wide.rect, std::nullopt);
}

TEST(ContentExtent, PointsThatAreNotFiniteAreIgnored) {
  std::string content;
  for (int i = 0; i < 9; ++i) content += "340282346638528859811704183484516925440 0 0 1 0 0 cm ";
  const Walked walked = walk(content + "/Im0 Do", "<< /XObject << /Im0 10 0 R >> >>", image_10);
  EXPECT_FALSE(walked.extent.min_x);
  EXPECT_EQ(walked.rect, std::nullopt);
}

}  // namespace
}  // namespace tunsel::pdf
