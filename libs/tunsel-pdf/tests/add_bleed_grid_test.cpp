// The pixel grid of the edge images: built from the source area of the page as it is recorded
// upright, whatever CropBox, Rotate and UserUnit the page has, so that the images have square
// pixels and continue the artwork at the trim.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/edit_document.h"
#include "support/edit_fixtures.h"
#include "tunsel-pdf/bleed/add_bleed.h"
#include "tunsel-pdf/edit/decoded_stream.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::EditDocument;
using testing::file_bytes;
using testing::PdfBuilder;

PdfBuilder one_page(const std::string& entries, const std::string& content) {
  PdfBuilder b = PdfBuilder::with_pages({entries + " /Contents 4 0 R"});
  b.stream(4, "", content);
  return b;
}

TEST(AddBleedGrid, EdgeImagesAreSizedFromTheSourceAreaUpright) {
  struct Case {
    const char* name;
    std::string entries;
    double mm;
    // Width and height of the edge images in page space order: top, right, bottom, left.
    std::uint32_t long_side, depth, short_side;
  };
  const Case cases[] = {
      // The trim, 200 pt at 300 dpi, is 833 pixels; 5 mm is 60 of them. A CropBox of its own
      // (as the first run writes) must not become the grid.
      {"CropBox around the trim",
       "/MediaBox [0 0 300 300] /TrimBox [50 50 250 250] /CropBox [20 20 280 280]", 5, 953, 60,
       833},
      {"Rotate 0", "/MediaBox [0 0 144 72]", 3, 672, 36, 300},
      {"Rotate 90", "/MediaBox [0 0 144 72] /Rotate 90", 3, 672, 36, 300},
      {"Rotate 180", "/MediaBox [0 0 144 72] /Rotate 180", 3, 672, 36, 300},
      {"Rotate 270", "/MediaBox [0 0 144 72] /Rotate 270", 3, 672, 36, 300},
      // UserUnit 2 doubles the pixels of the page; the bleed, in points on paper, keeps its 36.
      {"UserUnit 2", "/MediaBox [0 0 144 72] /UserUnit 2", 3, 1272, 36, 600},
      {"Rotate 90, UserUnit 2", "/MediaBox [0 0 144 72] /Rotate 90 /UserUnit 2", 3, 1272, 36, 600},
      {"Rotate 270, UserUnit 2", "/MediaBox [0 0 144 72] /Rotate 270 /UserUnit 2", 3, 1272, 36,
       600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BleedOptions options;
    options.method = BleedMethod::Fill;
    options.mm = c.mm;
    options.dry_run = true;
    auto run = add_bleed_to_pdf(file_bytes(one_page(c.entries, "0 0 0 1 k 0 0 300 300 re f\n")),
                                options, {});
    ASSERT_TRUE(run) << run.error().message;
    ASSERT_EQ(run->summary.pages.size(), 1u);
    const auto& edges = run->summary.pages[0].edges;
    for (std::size_t k : {0u, 2u}) {
      EXPECT_EQ(edges[k].width_px, c.long_side) << k;
      EXPECT_EQ(edges[k].height_px, c.depth) << k;
    }
    for (std::size_t k : {1u, 3u}) {
      EXPECT_EQ(edges[k].width_px, c.depth) << k;
      EXPECT_EQ(edges[k].height_px, c.short_side) << k;
    }
  }
}

// Cyan stripes and a black bar at the trim, a red margin outside it that fill must ignore: the
// images continue the trim's artwork, never the margin, also on a second run over the output.
TEST(AddBleedGrid, EdgeImagesContinueTheTrimNotTheCropBoxMargin) {
  const std::string content =
      "0 1 1 0 k 0 0 300 300 re f\n"
      "0 0 0 0 k 50 50 200 200 re f\n"
      "1 0 0 0 k 50 50 20 200 re f 230 50 20 200 re f\n"
      "0 0 0 1 k 50 230 200 20 re f\n";
  BleedOptions options;
  options.method = BleedMethod::Fill;
  options.mm = 5;
  auto first = add_bleed_to_pdf(
      file_bytes(one_page(
          "/MediaBox [0 0 300 300] /TrimBox [50 50 250 250] /CropBox [20 20 280 280]", content)),
      options, {});
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(first->bytes);
  auto second = add_bleed_to_pdf(*first->bytes, options, {});
  ASSERT_TRUE(second) << second.error().message;
  ASSERT_TRUE(second->bytes);
  for (const auto* outcome : {&*first, &*second}) {
    SCOPED_TRACE(outcome == &*first ? "first run" : "second run");
    auto doc = EditDocument::open_bytes(
        std::make_shared<const std::vector<std::uint8_t>>(*outcome->bytes));
    ASSERT_TRUE(doc) << doc.error().message;
    const auto xobjects =
        doc->reference(doc->page_ids().at(0)).resolve().get("Resources").resolve().get("XObject");
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      // The images of an earlier run keep their names; this run's take the next free ones.
      std::string name = "TunselBleed" + std::to_string(k);
      if (outcome == &*second) name += "_";
      const auto image = xobjects.resolve().get(name).resolve();
      ASSERT_TRUE(image.is_stream()) << name;
      auto samples = decoded_stream_content(image);
      ASSERT_TRUE(samples) << samples.error().message;
      ASSERT_FALSE(samples->empty());
      std::size_t yellow = 0, black = 0;
      for (std::size_t i = 0; i + 3 < samples->size(); i += 4) {
        yellow += (*samples)[i + 2] != 0;
        black += (*samples)[i + 3] > 128;
      }
      EXPECT_EQ(yellow, 0u);
      // The top image continues the black bar.
      if (k == 0) {
        EXPECT_GT(black, samples->size() / 4 / 2);
      }
    }
  }
}

}  // namespace
}  // namespace tunsel::pdf
