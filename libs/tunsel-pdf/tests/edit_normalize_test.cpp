#include <gtest/gtest.h>

#include "support/edit_fixtures.h"
#include "tunsel-pdf/edit/normalize.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::Object;
using testing::file_bytes;
using testing::PdfBuilder;

// The page's content as text, and its box as "x0 y0 x1 y1".
std::string content_of(const Object& page) {
  auto bytes = page.get("Contents").decode_stream();
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

std::string box_of(const Object& box) {
  std::string out;
  for (std::size_t i = 0; i < box.size(); ++i) {
    if (i > 0) out += ' ';
    auto v = box.at(i).as_number();
    out += v ? std::to_string(static_cast<int>(*v)) : "?";
  }
  return out;
}

TEST(NormalizeSourcePages, BakesRotationUnitAndOriginIntoALeadingCm) {
  struct Case {
    std::string entries;  // of the page, besides its Contents 9 0 R
    std::string root;     // of the Pages node
    std::string content;  // the new content; empty when the page stays unchanged
    std::string media;
  };
  const Case cases[] = {
      {"/MediaBox [0 0 612 792]", "", "", "0 0 612 792"},
      {"/MediaBox [10 20 622 812]", "", "1 0 0 1 -10 -20 cm\n0 0 m", "0 0 612 792"},
      {"/MediaBox [0 0 612 792] /Rotate 90", "", "0 -1 1 0 -0 612 cm\n0 0 m", "0 0 792 612"},
      {"/MediaBox [0 0 612 792] /Rotate -90", "", "0 1 -1 0 792 -0 cm\n0 0 m", "0 0 792 612"},
      {"/MediaBox [0 0 612 792] /Rotate 90.0", "", "0 -1 1 0 -0 612 cm\n0 0 m", "0 0 792 612"},
      {"/MediaBox [0 0 612 792] /Rotate /R90", "", "", "0 0 612 792"},
      {"/MediaBox [0 0 612 792]", "/Rotate 180", "-1 0 0 -1 612 792 cm\n0 0 m", "0 0 612 792"},
      {"/MediaBox [0 0 100 100] /UserUnit 2", "", "2 0 0 2 -0 -0 cm\n0 0 m", "0 0 200 200"},
      {"/MediaBox [0 0 100 100] /UserUnit /Big", "", "", "0 0 100 100"},
  };
  for (const Case& c : cases) {
    PdfBuilder b = PdfBuilder::with_pages({c.entries + " /Contents 9 0 R"}, c.root);
    b.stream(9, "", "0 0 m");
    auto doc = normalize_source_pages(file_bytes(b));
    ASSERT_TRUE(doc) << c.entries << ": " << doc.error();
    Object page = doc->reference({3, 0});
    const bool unchanged = c.content.empty();
    EXPECT_EQ(page.get("Contents").id()->number == 9, unchanged) << c.entries;
    EXPECT_EQ(content_of(page), unchanged ? "0 0 m" : c.content) << c.entries;
    EXPECT_EQ(box_of(page.get("MediaBox")), c.media) << c.entries;
    if (!unchanged) {
      EXPECT_EQ(page.get("Rotate").as_int(), 0);
      EXPECT_EQ(page.get("UserUnit").as_int(), 1);
      EXPECT_TRUE(doc->has_object(9));  // the old content stays, unreferenced
    }
  }
}

TEST(NormalizeSourcePages, TransformsTheOtherBoxesAndKeepsMalformedOnes) {
  PdfBuilder b = PdfBuilder::with_pages(
      {"/CropBox [0 0 100 50] /TrimBox [0 0 30] /BleedBox [0 0 100 50] /Rotate 90"});
  auto doc = normalize_source_pages(file_bytes(b));
  ASSERT_TRUE(doc) << doc.error();
  Object page = doc->reference({3, 0});
  EXPECT_EQ(content_of(page), "0 -1 1 0 -0 100 cm");
  EXPECT_EQ(box_of(page.get("CropBox")), "0 0 50 100");
  EXPECT_EQ(box_of(page.get("BleedBox")), "0 0 50 100");
  EXPECT_EQ(box_of(page.get("TrimBox")), "0 0 30");
  EXPECT_TRUE(page.get("MediaBox").is_null());
}

TEST(NormalizeSourcePages, ReportsWhatItCannotNormalise) {
  struct Case {
    std::string entries;
    std::string message;
  };
  const Case cases[] = {
      {"/MediaBox [0 0 10 10] /Rotate 45", "PDF page rotation must be a multiple of 90 degrees"},
      {"/MediaBox [0 0 10 10] /UserUnit 0", "Invalid PDF UserUnit"},
      {"/MediaBox [0 0 10 10] /UserUnit -1", "Invalid PDF UserUnit"},
      {"", "Page is missing MediaBox/CropBox"},
  };
  for (const Case& c : cases) {
    auto doc = normalize_source_pages(file_bytes(PdfBuilder::with_pages({c.entries})));
    ASSERT_FALSE(doc) << c.entries;
    EXPECT_EQ(doc.error(), c.message);
  }
  const std::vector<std::uint8_t> junk{'n', 'o', 'p', 'e'};
  auto doc = normalize_source_pages(junk);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().rfind("Failed to parse PDF: ", 0), 0u) << doc.error();
}

}  // namespace
}  // namespace tunsel::pdf
