// The point coverage query: its answer is what rendering the item alone, opaque and in full
// ink under the query transform, paints at the query pixel.
#include "raster/point_coverage.h"

#include <atomic>
#include <cmath>

#include <gtest/gtest.h>

#include "raster/tile_renderer.h"
#include "support/raster_pages.h"

namespace tunsel {
namespace {

using testing::ink_pairs;
using testing::rect_clip;
using testing::rect_path;

const InkVector kFullInk = ink_pairs({{0, 1.0f}});

// The item as the reference renders it: opaque, Normal, no soft mask, painting full ink (a
// stencil keeps its mask; an image becomes ink over its quadrilateral).
DisplayItem opaque_in_full_ink(const DisplayItem& item) {
  // A shallow copy: shape, bounding box and clip stay as they are, since they alone decide where
  // the item covers.
  DisplayItem out = item;
  out.opacity = 1;
  out.soft_mask = nullptr;
  out.blend_mode = BlendMode::Normal;
  out.knockout = true;
  if (const StencilPaint* stencil = item.paint.stencil()) {
    // The stencil paint is shared with the original item, so it is copied before its inner paint
    // is replaced.
    auto paint = std::make_shared<StencilPaint>(*stencil);
    paint->paint = ItemPaint(kFullInk);
    out.paint = ItemPaint(std::shared_ptr<const StencilPaint>(paint));
  } else {
    out.paint = ItemPaint(kFullInk);
  }
  return out;
}

bool rendered_alone_covers(const DisplayList& list, const DisplayItem& item, const Affine& query) {
  DisplayList alone;
  // The item refers to its clip by index, so the whole clip list comes along to keep that index
  // valid.
  alone.clips = list.clips;
  alone.items.push_back(opaque_in_full_ink(item));
  TileRenderer renderer(kPointQuerySide, 1, CoverageSettings{}, true, nullptr);
  std::atomic<bool> flag{false};
  const std::uint32_t index = 0;
  const auto bytes = renderer.render_tile(alone, {&index, 1}, query, 0, 0, flag);
  // With one colorant there is one byte per pixel, row by row; the query pixel has the same row
  // and column. Any non-zero value counts, so a partly covered pixel is covered.
  return bytes[kPointQueryPixel * kPointQuerySide + kPointQueryPixel] != 0;
}

// The box is taken as given and not derived from the shape. It must enclose the shape, because the
// grid test samples only this box and a small margin.
DisplayItem with_shape(ItemShape shape, const Rect& bbox, ItemPaint paint = ItemPaint(kFullInk)) {
  DisplayItem item;
  item.paint = std::move(paint);
  item.shape = std::move(shape);
  item.bbox = bbox;
  return item;
}

// names[i] labels list.items[i]; the add lambda in leaves() appends to both so they stay in step.
struct Leaves {
  DisplayList list;
  std::vector<const char*> names;
};

Leaves leaves() {
  Leaves out;
  DisplayList& list = out.list;
  auto add = [&](const char* name, DisplayItem item) {
    out.names.push_back(name);
    list.items.push_back(std::move(item));
  };
  // A fill painting white at opacity 0 still covers.
  DisplayItem fill =
      with_shape(FillShape{rect_path({10, 10, 30, 24}), {}, FillRule::NonZero, nullptr},
                 {10, 10, 30, 24}, ItemPaint(ink_pairs({{0, 0.0f}})));
  fill.opacity = 0;
  add("fill", std::move(fill));

  StrokeShape stroke;
  Path line;
  line.move_to({40, 10});
  line.line_to({60, 30});
  stroke.path = std::make_shared<const Path>(line);
  stroke.stroke.width = 3;
  add("stroke", with_shape(stroke, {38, 8, 62, 32}));

  Path triangle;  // glyph space, 1000 units per em, y up
  triangle.move_to({0, 0});
  triangle.line_to({1000, 0});
  triangle.line_to({500, 800});
  triangle.close();
  auto outline = std::make_shared<const Path>(triangle);
  auto glyph = std::make_shared<GlyphRef>();
  glyph->outline = outline;
  // The transform scales by 0.02 and flips y: (0, 0) goes to (70, 30) and (500, 800) to (80, 14),
  // which gives the box below.
  add("glyph",
      with_shape(FillShape{outline, Affine{0.02, 0, 0, -0.02, 70, 30}, FillRule::NonZero, glyph},
                 {70, 14, 90, 30}));

  auto image = std::make_shared<ImagePaint>();
  image->width = image->height = 2;
  image->inks.set = ColorantSet::list(ColorantList{0});
  image->inks.bytes = {0, 0, 0, 0};  // no ink at all: the quadrilateral still covers
  // The transform works in samples, 0 to 2 on each axis: the corners land at (20, 40), (34, 54),
  // (20, 68) and (6, 54). This diamond leaves the corners of its box uncovered.
  add("image", with_shape(ImageRectShape{Affine{7, 7, -7, 7, 20, 40}, 2, 2}, {6, 40, 34, 68},
                          ItemPaint(std::shared_ptr<const ImagePaint>(image))));

  auto mask = std::make_shared<StencilMask>();
  mask->width = mask->height = 2;
  // Samples are 10 units wide, so the full ones cover x and y from 40 to 50 and from 50 to 60, and
  // the other two quarters stay open.
  mask->bytes = {255, 0, 0, 255};
  auto stencil = std::make_shared<StencilPaint>();
  stencil->mask = mask;
  stencil->paint = ItemPaint(kFullInk);
  add("masked stencil",
      with_shape(ImageRectShape{Affine{10, 0, 0, 10, 40, 40}, 2, 2}, {40, 40, 60, 60},
                 ItemPaint(std::shared_ptr<const StencilPaint>(stencil))));

  list.clips.push_back(rect_clip({70, 40, 80, 70}, list.clips));
  // Nested in clip 0, so it has to be added second. Together they leave x 70 to 80 and y 50 to 60.
  list.clips.push_back(rect_clip({60, 50, 100, 60}, list.clips, 0));
  DisplayItem clipped = with_shape(
      FillShape{rect_path({64, 44, 96, 66}), {}, FillRule::NonZero, nullptr}, {64, 44, 96, 66});
  clipped.clip = 1;
  add("clipped item", std::move(clipped));
  return out;
}

TEST(PointCoverage, EveryLeafAnswersWhatRenderingItAlonePaints) {
  const Leaves l = leaves();
  for (std::size_t i = 0; i < l.list.items.size(); ++i) {
    const DisplayItem& item = l.list.items[i];
    int covered = 0;
    int total = 0;
    // Points on a grid finer than the features, over the item's box and a margin.
    for (double y = item.bbox.y0 - 2; y <= item.bbox.y1 + 2; y += 0.7) {
      for (double x = item.bbox.x0 - 2; x <= item.bbox.x1 + 2; x += 0.7) {
        for (double pixel : {0.25, 1.5}) {
          PointQuery query({x, y}, pixel);
          // The same query supplies both the answer and the transform for the reference render, so
          // the two look at the same pixel.
          const bool answer = coverage_at_point(query, l.list, item);
          ASSERT_EQ(answer, rendered_alone_covers(l.list, item, query.transform()))
              << l.names[i] << " at (" << x << ", " << y << "), pixel " << pixel;
          covered += answer;
          ++total;
        }
      }
    }
    // Each leaf both covers and misses some of its box.
    EXPECT_GT(covered, 0) << l.names[i];
    // Together with the check above this rules out an answer that is constant. The filled
    // rectangle takes up its whole box, so its misses come from the margin.
    EXPECT_LT(covered, total) << l.names[i];
  }
}

TEST(PointCoverage, EdgeCases) {
  const Leaves l = leaves();
  // These indices follow the order of the add calls in leaves(); a leaf inserted before them
  // shifts them.
  const DisplayItem& fill = l.list.items[0];
  const DisplayItem& stencil = l.list.items[4];
  const DisplayItem& clipped = l.list.items[5];
  // With a pixel of 0.5, the point at 9.7 is 0.3 from the edge, more than half a pixel, and so
  // misses. The point (66, 55) is inside clip 1 but outside its parent, so it tests that the whole
  // clip chain applies.
  struct Case {
    const char* what;
    const DisplayItem& item;
    Point point;
    bool covers;
  } cases[] = {
      {"on the edge of a filled rectangle", fill, {10, 15}, true},
      {"just outside it", fill, {9.7, 15}, false},
      {"inside the shape, outside the clip", clipped, {66, 55}, false},
      {"inside the shape and the clip", clipped, {75, 55}, true},
      {"a stencil whose mask sample is 0", stencil, {55, 45}, false},
      {"a stencil whose mask sample is full", stencil, {45, 45}, true},
  };
  for (const Case& c : cases) {
    PointQuery query(c.point, 0.5);
    EXPECT_EQ(coverage_at_point(query, l.list, c.item), c.covers) << c.what;
  }
}

}  // namespace
}  // namespace tunsel
