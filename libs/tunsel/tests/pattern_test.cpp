// Tiling patterns from PDF files: coloured and uncoloured cells, a stencil mask painted with
// a pattern, and the cell limits (per pattern, and per tile over nested patterns).
#include <algorithm>
#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "raster/paint_pattern_union.h"
#include "raster/tile_renderer.h"
#include "support/fixture_pages.h"
#include "support/raster_pages.h"
#include "tunsel/limits.h"
#include "tunsel/separations.h"

namespace tunsel {
namespace {

RecordedPage record_fixture(const std::string& name) {
  return testing::record_fixture_page("img", name);
}

TEST(TilingPatternPainting, CellsRepeatOverTheFill) {
  struct Probe {
    int x, y;
    std::uint16_t ink;
    int value;
  };
  struct Case {
    const char* file;
    std::vector<Probe> probes;
  };
  // Cells of 20 pt from the page's lower-left corner; the lower-left quarter of each is
  // painted. Page pixel row 95 is 5 pt above the bottom edge.
  const Case cases[] = {
      {"tiling_coloured.pdf",
       {{5, 95, 0, 255},
        {15, 95, 0, 0},
        {5, 85, 0, 0},
        {25, 95, 0, 255},
        {5, 75, 0, 255},
        {65, 15, 0, 255}}},
      {"tiling_uncoloured.pdf", {{5, 95, 1, 255}, {15, 95, 1, 0}, {25, 75, 1, 255}, {5, 95, 0, 0}}},
      // The stencil's left half paints the pattern, its right half nothing.
      {"stencil_pattern.pdf", {{5, 95, 0, 255}, {45, 95, 0, 255}, {65, 95, 0, 0}}},
  };
  for (const Case& c : cases) {
    RecordedPage page = record_fixture(c.file);
    const DisplayItem* leaf = testing::only_leaf(page);
    ASSERT_NE(leaf, nullptr) << c.file;
    auto planes = testing::render_recorded(page);
    for (const Probe& p : c.probes) {
      ASSERT_LT(p.ink, planes.size()) << c.file;
      EXPECT_EQ(planes[p.ink][static_cast<std::size_t>(p.y) * 100 + p.x], p.value)
          << c.file << " ink " << p.ink << " at " << p.x << "," << p.y;
    }
  }
}

// Cells that abut off the pixel grid join without seams: painted cell by cell, the two
// anti-aliased edges meeting on a pixel would composite to less than full ink, and the BBox
// clip would multiply an edge pixel's coverage by itself, drawing a light grid over the fill.
TEST(TilingPatternPainting, AbuttingCellsJoinWithoutSeams) {
  struct Case {
    const char* file;
    double dpi;
    int min_ink;      // least Black of any pixel
    double mean_ink;  // exact Black coverage, 0..255
  };
  const Case cases[] = {
      {"tiling_solid.pdf", 72, 254, 255},
      {"tiling_solid.pdf", 150, 254, 255},
      // The BBoxes overlap, what the cells paint does not.
      {"tiling_solid_wide.pdf", 150, 254, 255},
      // A quarter of each 1.3 pt cell, its edges on the cell's own: 25 % of the page.
      {"tiling_fine.pdf", 150, 0, 255 * 0.25},
  };
  for (const Case& c : cases) {
    RecordedPage page = record_fixture(c.file);
    auto planes = testing::render_recorded(page, c.dpi);
    ASSERT_EQ(planes.size(), 4u) << c.file;
    const std::vector<std::uint8_t>& black = planes[3];
    ASSERT_FALSE(black.empty());
    const int least = *std::min_element(black.begin(), black.end());
    double sum = 0;
    for (std::uint8_t v : black) sum += v;
    EXPECT_GE(least, c.min_ink) << c.file << " at " << c.dpi << " dpi";
    EXPECT_NEAR(sum / static_cast<double>(black.size()), c.mean_ink, 1.0)
        << c.file << " at " << c.dpi << " dpi";
  }
}

TEST(TilingPatternRecording, PaintAndUncolouredColour) {
  RecordedPage page = record_fixture("tiling_uncoloured.pdf");
  const DisplayItem* leaf = testing::only_leaf(page);
  ASSERT_NE(leaf, nullptr);
  const TilingPaint* tiling = leaf->paint.tiling();
  ASSERT_NE(tiling, nullptr);
  EXPECT_EQ(leaf->color_family, ColorFamily::Other);
  EXPECT_EQ(tiling->x_step, 20);
  EXPECT_EQ(tiling->y_step, 20);
  ASSERT_EQ(tiling->cell.items.size(), 1u);
  const InkVector* inks = tiling->cell.items[0].paint.inks();
  ASSERT_NE(inks, nullptr);
  ASSERT_EQ(inks->pairs().size(), 4u);
  EXPECT_EQ(inks->pairs()[1].amount, 1.0f);

  RecordedPage stencil = record_fixture("stencil_pattern.pdf");
  const StencilPaint* s = testing::only_leaf(stencil)->paint.stencil();
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->paint.tiling(), nullptr);
}

// Whether a render of the page reported skipped pattern cells.
bool render_reports_cell_limit(const RecordedPage& page) {
  std::atomic<bool> flag{false};
  RenderOptions options;
  options.tile_size = 64;  // each 64-pixel tile holds most of the page's cells
  auto input = testing::render_input(page.display_list, page.colorants.size(), page.width_pt,
                                     page.height_pt, options);
  input.pattern_limit = &flag;
  (void)testing::render_planes(input);
  return flag.load();
}

TEST(TilingPatternLimits, PerPatternAndPerTileOverNesting) {
  // A million cells of one pattern: past the per-pattern limit.
  EXPECT_TRUE(render_reports_cell_limit(record_fixture("tiling_many_cells.pdf")));
  // About 4,000 outer cells per tile of about 144 inner cells each: each level is under the
  // per-pattern limit, the tile's total is not.
  EXPECT_TRUE(render_reports_cell_limit(record_fixture("tiling_nested.pdf")));
  // 25 cells: no report.
  EXPECT_FALSE(render_reports_cell_limit(record_fixture("tiling_coloured.pdf")));
}

// Nested patterns whose cells hold groups of very wide round-joined strokes (a malformed
// corpus file): the items of one cell may spend the tile's budget before the cell loop ends,
// which must stop the loop, not wrap the budget and let it draw without end. Each such
// stroke also costs what its outline rasterises.
TEST(TilingPatternLimits, CellItemsCannotOverspendTheTileBudget) {
  const std::filesystem::path file = std::filesystem::path(TUNSEL_CORPUS_DIR) / "malformed" /
                                     "pdfjs_ContentStreamCycleType3insideType3.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  const auto dir = std::filesystem::relative(file.parent_path(), TUNSEL_FIXTURES_DIR);
  const RecordedPage page = testing::record_fixture_page(dir.string(), file.filename().string());
  TileRenderer renderer(64, page.colorants.size(), {}, true, nullptr);
  std::vector<std::uint32_t> indices(page.display_list.items.size());
  for (std::uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
  std::atomic<bool> limit{false};
  const Affine page_to_pixels{24.0 / 72, 0, 0, 24.0 / 72, 0, 0};
  for (std::uint32_t y0 = 0; y0 < 280; y0 += 64) {
    for (std::uint32_t x0 = 0; x0 < 200; x0 += 64) {
      const std::uint64_t edges_before = renderer.raster_scratch().raster.lines_added();
      (void)renderer.render_tile(page.display_list, indices, page_to_pixels, x0, y0, limit);
      EXPECT_LE(renderer.pattern_cells_left(), limits::kMaxPatternCellsPerTile);
      EXPECT_LT(renderer.raster_scratch().raster.lines_added() - edges_before,
                2 * limits::kMaxPatternCellsPerTile * limits::kPatternOutlineEdgesPerCell);
    }
  }
  EXPECT_TRUE(limit.load());
}

// What a drawn cell item costs the tile's cell budget: a group costs everything it holds, at
// any depth, so cells made of groups cannot draw thousands of items at one unit each.
TEST(TilingPatternLimits, GroupsCostWhatTheyHold) {
  auto group_of = [](std::vector<DisplayItem> children) {
    auto group = std::make_shared<GroupPaint>();
    group->items = std::move(children);
    DisplayItem item;
    item.paint = ItemPaint(std::shared_ptr<const GroupPaint>(group));
    return item;
  };
  const DisplayItem leaf;
  const DisplayItem flat = group_of(std::vector<DisplayItem>(10, leaf));
  const DisplayItem nested =
      group_of({group_of({group_of(std::vector<DisplayItem>(5, leaf))}), leaf});
  struct Case {
    const DisplayItem* item;
    std::uint64_t cap, work;
  };
  const Case cases[] = {
      {&leaf, 100, 1},
      {&flat, 100, 11},
      {&nested, 100, 9},  // 3 groups, 5 + 1 leaves
      {&flat, 4, 4},      // counted no further than the cap
  };
  for (const Case& c : cases) EXPECT_EQ(item_work(*c.item, c.cap), c.work);
}

// The separations of a page report the render's own warning beside the recording's: the
// recording cannot know that a pattern will pass the cell limit, only the render does.
TEST(TilingPatternLimits, SeparationsReportTheRenderWarning) {
  const auto folder = std::filesystem::path(TUNSEL_BINARY_DIR) / "pattern_limit_separations";
  struct Case {
    const char* file;
    bool warned;
  };
  for (const Case c : {Case{"tiling_many_cells.pdf", true}, Case{"tiling_coloured.pdf", false}}) {
    RecordedPage page = record_fixture(c.file);
    EXPECT_FALSE(page.warnings.contains(RecordWarning::TilingPatternLimit)) << c.file;
    RenderOptions options;
    options.dpi = 72;
    options.tile_size = 256;
    auto result = write_separation_tiffs(page, options, folder, SeparationTiffOptions{});
    ASSERT_TRUE(result) << c.file;
    EXPECT_EQ(result->render_warnings.contains(RecordWarning::TilingPatternLimit), c.warned)
        << c.file;
    EXPECT_EQ(result->render_warnings.size(), c.warned ? 1u : 0u) << c.file;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tunsel
