// Real pages: the first page of every corpus file that opens is recorded and rendered.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/raster_pages.h"
#include "tunsel/raster/render.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

// A file that can't be read gives an empty buffer, not an error, and is left for open_document to
// judge.
std::shared_ptr<const std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

TEST(RasterCorpus, FirstPagesRender) {
  const std::filesystem::path corpus = TUNSEL_CORPUS_DIR;
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int rendered = 0, inked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().string());
    auto document = open_document(read_bytes(entry.path()));
    // Files that don't open, have no pages or can't be recorded are passed over without failing;
    // the floors at the end keep the test from passing on skips alone.
    if (!document || document->page_count() == 0) continue;
    auto page = record_page(*document, 0, RecordOptions{});
    if (!page) continue;
    RenderOptions options;
    // A low resolution keeps the run short, yet pages still span several tiles: 612 × 792 pt is
    // 204 × 264 pixels, or 4 × 5 tiles of 64.
    options.dpi = 24;
    options.tile_size = 64;
    auto input = testing::render_input(page->display_list, page->colorants.size(), page->width_pt,
                                       page->height_pt, options);
    const auto planes = testing::render_planes(input);
    // One plane per colorant, in any page; a mismatch ends the whole test, not just this file.
    ASSERT_EQ(planes.size(), page->colorants.size());
    const PixelSize size = page_pixel_size(page->width_pt, page->height_pt, options.dpi);
    bool any = false;
    for (const auto& plane : planes) {
      ASSERT_EQ(plane.size(), std::size_t{size.width} * size.height);
      any = any || std::any_of(plane.begin(), plane.end(), [](std::uint8_t b) { return b != 0; });
    }
    ++rendered;
    inked += any ? 1 : 0;
  }
  std::printf("%d first pages rendered, %d with ink\n", rendered, inked);
  EXPECT_GT(rendered, 50);
  // A first page may be blank, so ink has its own, lower floor.
  EXPECT_GT(inked, 20);
}

}  // namespace
}  // namespace tunsel
