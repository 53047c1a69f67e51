// Shadings from PDF files (sh and shading patterns): recorded paints, their colour tables,
// the inks at points and the pixels they paint.
#include <cmath>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "support/fixture_pages.h"
#include "tunsel/record_warning.h"
#include "tunsel/shading_eval.h"
#include "tunsel/shading_paint.h"

namespace tunsel {
namespace {

RecordedPage record_fixture(const std::string& name) {
  return testing::record_fixture_page("img", name);
}

float amount_of(const InkVector& inks, std::uint16_t colorant) {
  for (const InkPair& p : inks.pairs())
    if (p.colorant == colorant) return p.amount;
  return 0;
}

TEST(ShadingRecording, PaintsTablesAndWarnings) {
  struct Case {
    const char* file;
    ShadingKind kind;
    bool table;
    bool mesh_warning;
  };
  const Case cases[] = {
      {"axial_cmyk.pdf", ShadingKind::AxialRadialSingle, true, false},
      {"radial_spot.pdf", ShadingKind::AxialRadialSingle, true, false},
      {"coons_cmyk.pdf", ShadingKind::Mesh, false, true},
      {"function_gray.pdf", ShadingKind::FunctionBased, false, false},
  };
  for (const Case& c : cases) {
    RecordedPage page = record_fixture(c.file);
    const DisplayItem* leaf = testing::only_leaf(page);
    ASSERT_NE(leaf, nullptr) << c.file;
    const ShadingPaint* paint = leaf->paint.shading();
    ASSERT_NE(paint, nullptr) << c.file;
    EXPECT_EQ(paint->shading->kind, c.kind) << c.file;
    EXPECT_EQ(paint->table.has_value(), c.table) << c.file;
    if (paint->table) {
      EXPECT_EQ(paint->table->size(), kShadingTableSize) << c.file;
    }
    EXPECT_EQ(page.warnings.contains(RecordWarning::MeshShadingLowResolution), c.mesh_warning)
        << c.file;
  }
}

TEST(ShadingRecording, TableEndsAreTheDomainEnds) {
  RecordedPage page = record_fixture("axial_cmyk.pdf");
  const ShadingPaint* paint = testing::only_leaf(page)->paint.shading();
  ASSERT_TRUE(paint && paint->table);
  EXPECT_FLOAT_EQ(amount_of(paint->table->front(), 0), 0.0f);
  EXPECT_FLOAT_EQ(amount_of(paint->table->back(), 0), 1.0f);
  EXPECT_NEAR(amount_of((*paint->table)[512], 0), 512.0f / 1023.0f, 1e-6);
}

TEST(ShadingInksAt, AxisRadiusAndBackground) {
  RecordedPage axial = record_fixture("axial_cmyk.pdf");
  const ShadingPaint& a = *testing::only_leaf(axial)->paint.shading();
  // Page space: x to the right from the left edge; the axis runs over x 0..100.
  auto mid = shading_inks_at(a, 50, 10);
  ASSERT_TRUE(mid);
  EXPECT_NEAR(amount_of(*mid, 0), 0.5f, 1.0f / 1023);
  // Before the start without extension and without background: nothing.
  EXPECT_FALSE(shading_inks_at(a, -5, 10));

  RecordedPage radial = record_fixture("radial_spot.pdf");
  const ShadingPaint& r = *testing::only_leaf(radial)->paint.shading();
  const std::uint16_t spot = 4;
  auto centre = shading_inks_at(r, 50, 50);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(amount_of(*centre, spot), 1.0f, 1e-3);
  auto half = shading_inks_at(r, 75, 50);
  ASSERT_TRUE(half);
  EXPECT_NEAR(amount_of(*half, spot), 0.5f, 2e-3);
  EXPECT_FALSE(shading_inks_at(r, 2, 2));  // outside the largest circle

  RecordedPage with_bg = record_fixture("radial_background.pdf");
  auto corner = shading_inks_at(*testing::only_leaf(with_bg)->paint.shading(), 2, 2);
  ASSERT_TRUE(corner);
  EXPECT_NEAR(amount_of(*corner, spot), 0.5f, 1e-6);
}

TEST(ShadingPainting, PixelsFollowTheShading) {
  struct Probe {
    int x, y;
    std::uint16_t ink;
    int value;
    int tolerance;
  };
  struct Case {
    const char* file;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      // Cyan = (x + 0.5) / 100 at the pixel centre.
      {"axial_cmyk.pdf", {{0, 50, 0, 1, 1}, {49, 50, 0, 127, 1}, {99, 50, 0, 253, 1}}},
      {"radial_spot.pdf", {{50, 50, 4, 252, 3}, {75, 50, 4, 127, 3}, {1, 1, 4, 0, 0}}},
      {"radial_background.pdf", {{1, 1, 4, 128, 0}}},
      // Gray = t, evaluated per pixel (the function fails for t < 0.25, so no table is kept):
      // the background (gray 0.3) beyond the circle, t inside it, nothing at the centre.
      {"radial_gray_per_pixel.pdf",
       {{1, 1, 3, 179, 0},
        {30, 50, 3, 156, 1},
        {10, 50, 3, 54, 1},
        {50, 50, 3, 0, 0},
        {98, 98, 3, 179, 0},
        {50, 5, 3, 28, 1}}},
      // Corners of the patch: page (0, 100) is PDF (0, 0), black; bilinear centre 25 % each.
      {"coons_cmyk.pdf",
       {{0, 99, 3, 250, 6},
        {0, 0, 0, 250, 6},
        {99, 0, 1, 250, 6},
        {99, 99, 2, 250, 6},
        {50, 50, 0, 64, 4},
        {50, 50, 3, 64, 4}}},
      // Gray = x: black on the left, white on the right.
      {"function_gray.pdf", {{0, 50, 3, 254, 2}, {50, 50, 3, 126, 2}, {99, 50, 3, 1, 2}}},
  };
  for (const Case& c : cases) {
    RecordedPage page = record_fixture(c.file);
    auto planes = testing::render_recorded(page);
    for (const Probe& p : c.probes) {
      ASSERT_LT(p.ink, planes.size()) << c.file;
      const int v = planes[p.ink][static_cast<std::size_t>(p.y) * 100 + p.x];
      EXPECT_NEAR(v, p.value, p.tolerance)
          << c.file << " ink " << p.ink << " at " << p.x << "," << p.y;
    }
  }
}

// function_gray.pdf's page with its shading's function replaced by the gray of `program`
// (two inputs), and how the function reads its inputs.
std::pair<RecordedPage, std::uint64_t> gray_function_page(const char* program) {
  const RecordedPage page = record_fixture("function_gray.pdf");
  const DisplayItem* leaf = testing::only_leaf(page);
  EXPECT_NE(leaf, nullptr);
  const ShadingPaint* paint = leaf ? leaf->paint.shading() : nullptr;
  EXPECT_NE(paint, nullptr);
  auto f = PdfFunction::make({0, 1, 0, 1}, {0, 1}, PostScriptFunctionData{program});
  EXPECT_TRUE(f.has_value()) << program;
  if (paint == nullptr || !f) return {page, 0};
  auto shading = std::make_shared<PreparedShading>(*paint->shading);
  shading->functions = {*f};
  auto changed = std::make_shared<ShadingPaint>(*paint);
  changed->shading = shading;
  RecordedPage alone = page;
  DisplayItem item = *leaf;
  item.paint = ItemPaint(std::shared_ptr<const ShadingPaint>(changed));
  alone.display_list.items = {item};
  return {alone, (*f)->inputs_used()};
}

// A function-based shading whose program ignores one input is evaluated once per value of the
// other: its pixels must be those of the same function evaluated pixel by pixel (the same
// program behind a branch that the evaluation cannot see through), on every byte.
TEST(ShadingPainting, OneAxisFunctionsPaintWhatEvaluatingEveryPixelPaints) {
  const auto render_with = [&](const char* program) {
    const auto [page, used] = gray_function_page(program);
    return std::pair(used, testing::render_recorded(page, 97));
  };
  struct Case {
    const char* one_axis;
    const char* branching;
    std::uint64_t used;
  };
  const Case cases[] = {
      {"{ pop }", "{ dup 0 ge { pop } { pop } ifelse }", 0b01},
      {"{ exch pop 0.5 sub abs 2 mul }", "{ exch pop 0.5 sub abs 2 mul dup 0 ge { } if }", 0b10},
  };
  for (const Case& c : cases) {
    const auto [used, planes] = render_with(c.one_axis);
    const auto [every, expected] = render_with(c.branching);
    EXPECT_EQ(used, c.used) << c.one_axis;
    EXPECT_EQ(every, 0b11u) << c.branching;
    EXPECT_EQ(planes, expected) << c.one_axis;
  }
}

// Shadings evaluated at every pixel and meshes spread their rows over the threads a page
// leaves without a tile: the planes are the same, byte for byte, as when one thread paints
// them all.
TEST(ShadingPainting, SpreadRowsPaintTheSameOnAnyNumberOfThreads) {
  const auto [function_page, used] =
      gray_function_page("{ 2 copy mul 3 1 roll add 0.5 mul sub abs }");
  ASSERT_EQ(used, 0b11u);
  const RecordedPage pages[] = {function_page, record_fixture("coons_cmyk.pdf")};
  for (const RecordedPage& page : pages) {
    const auto render_on = [&page](int threads) {
      std::vector<std::vector<std::uint8_t>> planes;
      tbb::task_arena(threads).execute([&] { planes = testing::render_recorded(page, 300); });
      return planes;
    };
    const auto one = render_on(1);
    EXPECT_EQ(render_on(8), one);
    EXPECT_EQ(render_on(3), one);
  }
}

}  // namespace
}  // namespace tunsel
