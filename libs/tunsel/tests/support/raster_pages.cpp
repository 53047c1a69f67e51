/*
 * Builds display lists in memory, renders them and gathers the bands into one byte plane per ink.
 * The small builders for paths, fills, clips and images feed two page generators, which draw from
 * a seeded std::mt19937. The order of those draws is part of the page: adding, dropping or moving
 * one changes what comes after it. render_planes joins an input to a CollectingSink, and the
 * tiling check repeats that render under different tile sizes and thread limits and compares the
 * bytes.
 */
#include "support/raster_pages.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "platform/geometry/path_ops.h"
#include "support/group_pages.h"

namespace tunsel::testing {

InkVector ink_pairs(std::initializer_list<InkPair> pairs) {
  InkPairs p;
  for (const InkPair& pair : pairs) p.push_back(pair);
  return InkVector(p);
}

std::shared_ptr<const Path> rect_path(const Rect& r) {
  return std::make_shared<const Path>(rectangle_path(r));
}

// `clip` is an index into the clip table of the list the item will join, so the caller has to add
// that entry itself. The fill has no extent outside `r`, which is why the rectangle serves
// unchanged as the bounding box.
DisplayItem fill_rect_item(const Rect& r, InkVector inks, std::uint8_t knockout,
                           std::optional<std::uint32_t> clip) {
  DisplayItem item;
  item.clip = clip;
  item.paint = ItemPaint(std::move(inks));
  item.shape = FillShape{rect_path(r), {}, FillRule::NonZero, nullptr};
  item.bbox = r;
  item.knockout = knockout != 0;
  item.color_family = ColorFamily::Cmyk;
  return item;
}

// Returns the entry without adding it to `table`; a parent must already be there. The path stays
// the uncut rectangle and just the box is narrowed. Cutting by one parent is enough for a chain
// built here, because the parent's box was cut by its own parent.
ClipEntry rect_clip(const Rect& r, const ClipTable& table, std::optional<std::uint32_t> parent) {
  ClipEntry e;
  e.parent = parent;
  e.path = rect_path(r);
  e.bbox = r;
  if (parent) {
    const Rect& p = table[*parent].bbox;
    e.bbox.x0 = std::max(r.x0, p.x0);
    e.bbox.y0 = std::max(r.y0, p.y0);
    // The outer max keeps the box from turning inside out when the rectangles do not meet: x from
    // 50 to 60 under a parent from 0 to 20 gives x0 = 50 and x1 = max(20, 50) = 50, an empty box.
    e.bbox.x1 = std::max(std::min(r.x1, p.x1), e.bbox.x0);
    e.bbox.y1 = std::max(std::min(r.y1, p.y1), e.bbox.y0);
  }
  return e;
}

DisplayList random_page(std::uint32_t seed, int count, double w, double h, std::uint16_t inks) {
  std::mt19937 rng(seed);
  // Origins reach 5% past each edge, -10 to 210 on a page 200 wide, so some items cross the page
  // clip.
  std::uniform_real_distribution<double> ux(-0.05 * w, 1.05 * w), uy(-0.05 * h, 1.05 * h);
  // The upper bound must not fall below 1, so the shorter page side has to be at least about 3.4
  // points. Likewise `inks` must be at least 1 for the ink range below.
  std::uniform_real_distribution<double> size(1, 0.3 * std::min(w, h));
  std::uniform_real_distribution<float> amount(0, 1);
  std::uniform_int_distribution<int> kind(0, 5), ink(0, inks - 1);
  DisplayList list;
  list.clips.push_back(rect_clip({0, 0, w, h}, list.clips));  // the page clip
  for (int i = 0; i < count; ++i) {
    const double x = ux(rng), y = uy(rng), s = size(rng);
    InkPairs pairs;
    const int named = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < named; ++k)
      pairs.push_back({static_cast<ColorantIndex>(ink(rng)), amount(rng)});
    DisplayItem item;
    item.paint = ItemPaint(InkVector(pairs));
    item.knockout = rng() % 2 != 0;
    item.opacity = rng() % 4 == 0 ? amount(rng) : 1.0f;
    item.clip = 0;
    // 0 and 1 give rectangles, 2 a circle, 3 a solid stroke, 4 a dashed stroke and 5 a stroke of
    // width 0.
    const int k = kind(rng);
    if (k <= 1) {
      const Rect r{x, y, x + s, y + s * 0.6};
      item.shape = FillShape{rect_path(r), {}, FillRule::NonZero, nullptr};
      item.bbox = r;
    } else if (k == 2) {
      auto path = std::make_shared<Path>();
      // Distance of the control points from the ends of each quarter arc, along the tangent: about
      // 5.52 for a radius of 10. As c is less than s, the control points stay inside the square of
      // half side s, so that square bounds the curve.
      const double c = 0.5522847498 * s;
      path->move_to({x + s, y});
      path->cubic_to({x + s, y + c}, {x + c, y + s}, {x, y + s});
      path->cubic_to({x - c, y + s}, {x - s, y + c}, {x - s, y});
      path->cubic_to({x - s, y - c}, {x - c, y - s}, {x, y - s});
      path->cubic_to({x + c, y - s}, {x + s, y - c}, {x + s, y});
      path->close();
      // The circle is a single contour that does not cross itself, so either fill rule covers the
      // same area.
      item.shape = FillShape{path, {}, static_cast<FillRule>(rng() % 2), nullptr};
      item.bbox = {x - s, y - s, x + s, y + s};
    } else {
      auto path = std::make_shared<Path>();
      path->move_to({x, y});
      path->line_to({x + s, y + s * 0.3});
      path->line_to({x + s * 0.2, y + s});
      StrokeShape st;
      st.path = path;
      // Widths run from 0.5 to 4.4 in steps of 0.1. The width 0 case makes no draw.
      st.stroke.width = k == 5 ? 0 : 0.5 + (rng() % 40) / 10.0;
      st.stroke.join = static_cast<LineJoin>(rng() % 3);
      st.stroke.start_cap = st.stroke.end_cap = static_cast<LineCap>(rng() % 3);
      if (k == 4) {
        // Both lengths are at least 1, so the dash pattern advances.
        st.stroke.dash.push_back(1 + rng() % 8);
        st.stroke.dash.push_back(1 + rng() % 5);
        st.stroke.dash_offset = rng() % 7;
      }
      // The box must hold the painted outline, not just the points. Five widths leave room for
      // caps and pointed joins, and the added 1 keeps a margin at width 0; a width of 2 gives a
      // pad of 11.
      const double pad = st.stroke.width * 5 + 1;
      item.bbox = {x - pad, y - pad, x + s + pad, y + s + pad};
      item.shape = std::move(st);
    }
    if (rng() % 5 == 0) {
      // A clip of its own, inside the page clip.
      const Rect c{x, y - s, x + 0.7 * s, y + 0.5 * s};
      // The clip cuts into the item instead of enclosing it: with s = 10 a 10 × 6 rectangle keeps
      // its left 7 and upper 5 points. The index below is that of the entry just added, so it is
      // taken after the push.
      list.clips.push_back(rect_clip(c, list.clips, 0));
      item.clip = static_cast<std::uint32_t>(list.clips.size() - 1);
    }
    list.items.push_back(std::move(item));
  }
  return list;
}

namespace {

// An image of w × h samples of `colorants` (random bytes from `rng`) placed by `placement`
// (image samples → page space), with its own alpha of aw × ah samples when aw > 0.
DisplayItem image_item(std::mt19937& rng, ColorantSet colorants, std::uint32_t w, std::uint32_t h,
                       const Affine& placement, std::uint32_t aw = 0, std::uint32_t ah = 0) {
  auto image = std::make_shared<ImagePaint>();
  image->width = w;
  image->height = h;
  image->inks.set = std::move(colorants);
  // The set must be in place first, since it decides the bytes per pixel. Widening `w` makes the
  // whole product std::size_t arithmetic.
  image->inks.bytes.resize(std::size_t{w} * h * image->inks.set.bytes_per_pixel());
  for (std::uint8_t& b : image->inks.bytes) b = static_cast<std::uint8_t>(rng());
  if (aw > 0) {
    ImageAlpha alpha{std::vector<std::uint8_t>(std::size_t{aw} * ah), aw, ah};
    // Some samples fully transparent, so that knockout groups meet pixels of alpha 0.
    for (std::uint8_t& b : alpha.bytes) b = rng() % 4 == 0 ? 0 : static_cast<std::uint8_t>(rng());
    image->alpha = std::move(alpha);
    image->has_own_soft_mask = true;
  }
  DisplayItem item;
  item.shape = ImageRectShape{placement, w, h};
  // Two opposite corners do not bound a turned image. The placement {-8, 3, 3, 8, 120, 60} of 8 ×
  // 8 samples sends (0, 0) to (120, 60) and (8, 8) to (80, 148), but the other two to x = 56 and x
  // = 144.
  const Point corners[] = {placement.apply({0, 0}), placement.apply({double(w), 0}),
                           placement.apply({0, double(h)}),
                           placement.apply({double(w), double(h)})};
  item.bbox = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& c : corners) {
    item.bbox = {std::min(item.bbox.x0, c.x), std::min(item.bbox.y0, c.y),
                 std::max(item.bbox.x1, c.x), std::max(item.bbox.y1, c.y)};
  }
  item.paint = ItemPaint(std::shared_ptr<const ImagePaint>(std::move(image)));
  item.color_family = ColorFamily::Cmyk;
  return item;
}

DisplayItem with_blend(DisplayItem item, BlendMode mode) {
  item.blend_mode = mode;
  return item;
}

}  // namespace

// Only the two flat fills follow `w` and `h`. The images sit at fixed places reaching x = 210 and
// y = 148, so a smaller page cuts some of them off.
DisplayList image_transparency_page(double w, double h) {
  std::mt19937 rng(7);
  const ColorantSet process = ColorantSet::list({0, 1, 2, 3});
  DisplayList list;
  // Backdrops for the blend modes: cyan over the page, a spot ink over its lower half.
  list.items.push_back(fill_rect_item({0, 0, w, h}, ink_pairs({{0, 0.5f}, {3, 0.2f}})));
  // Overprints, so the cyan and black beneath survive in the lower half.
  list.items.push_back(fill_rect_item({0, h / 2, w, h}, ink_pairs({{4, 0.4f}}), 0));

  // On the page: process inks with their own alpha, multiplied, turned and scaled so that
  // samples fall unevenly on pixels.
  DisplayItem a = image_item(rng, process, 13, 9, {9, 3, -2, 7, 20, 10}, 7, 5);
  a.opacity = 0.9f;
  list.items.push_back(with_blend(std::move(a), BlendMode::Multiply));
  // One channel for every colorant through a luminosity soft mask, alpha-is-shape, screened.
  DisplayItem b = image_item(rng, ColorantSet::every(), 11, 6, {10, 0, 0, 10, 100, 8});
  // The mask content ends at x = 150 and y = 50 while the image reaches 210 and 68, so the image
  // has samples both inside and outside it.
  b.soft_mask = soft_mask(SoftMaskKind::Luminosity,
                          {fill_rect_item({90, 0, 150, 50}, ink_pairs({{0, 0.7f}}))}, 0.1f);
  b.alpha_is_shape = true;
  list.items.push_back(with_blend(std::move(b), BlendMode::Screen));
  // Non-separable on the page: the four process inks together; a colorant past the table.
  DisplayItem c =
      image_item(rng, ColorantSet::list({0, 1, 2, 3, 7}), 5, 4, {12, 0, 0, 12, 10, 70}, 3, 3);
  list.items.push_back(with_blend(std::move(c), BlendMode::Luminosity));

  // An isolated group: an overprinting magenta and spot image with its own alpha and an
  // alpha soft mask, darkened; a plain process image multiplied over it.
  DisplayItem d = image_item(rng, ColorantSet::list({1, 4}), 8, 8, {-8, 3, 3, 8, 120, 60}, 4, 4);
  d.knockout = false;
  d.soft_mask =
      soft_mask(SoftMaskKind::Alpha, {fill_rect_item({90, 60, 160, 100}, ink_pairs({{0, 1}}))});
  DisplayItem e = image_item(rng, process, 6, 5, {10, 0, 0, 10, 100, 75});
  list.items.push_back(group_item(
      {with_blend(std::move(d), BlendMode::Darken), with_blend(std::move(e), BlendMode::Multiply)},
      {.isolated = true, .opacity = 0.85f}));

  // A knockout group over the backdrop: an image whose alpha is 0 in places still knocks out
  // by its shape; a soft-masked, alpha-is-shape image in hard light beside it.
  DisplayItem f = image_item(rng, ColorantSet::list({2}), 9, 7, {7, 0, 0, 7, 20, 80}, 9, 7);
  // The alpha grid of 5 × 2 differs from the 7 × 7 samples, whereas the previous image has one
  // alpha value per sample.
  DisplayItem g = image_item(rng, process, 7, 7, {6, -1, 1, 6, 60, 85}, 5, 2);
  g.soft_mask = soft_mask(SoftMaskKind::Luminosity,
                          {fill_rect_item({60, 80, 90, 110}, ink_pairs({{0, 0.4f}}))});
  g.alpha_is_shape = true;
  list.items.push_back(
      group_item({with_blend(std::move(f), BlendMode::Multiply),
                  with_blend(std::move(g), BlendMode::HardLight)},
                 {.knockout = true, .opacity = 0.95f, .blend_mode = BlendMode::Overlay}));
  return list;
}

// Appending yields a correct whole-area plane as long as bands arrive from the top down with one
// width and ink count. The first band creates the planes.
std::expected<BandStep, NoSinkError> CollectingSink::on_band(const BandPlanes& band) {
  bands.push_back({band.first_row, band.rows, band.width});
  planes.resize(band.planes.size());
  for (std::size_t k = 0; k < band.planes.size(); ++k) {
    EXPECT_EQ(band.planes[k].size(), std::size_t{band.width} * band.rows);
    planes[k].insert(planes[k].end(), band.planes[k].begin(), band.planes[k].end());
  }
  // Tested after the band is stored, so the band that stops the render is kept, and a limit of 0
  // acts like 1.
  if (stop_after && bands.size() >= *stop_after) return BandStep::Stop;
  return BandStep::Continue;
}

// Keeps a pointer to `list`, which must outlive the returned input.
RenderInput render_input(const DisplayList& list, std::uint64_t inks, double w, double h,
                         const RenderOptions& options, std::optional<PixelRegion> region) {
  RenderInput input;
  input.display_list = &list;
  input.ink_count = inks;
  input.width_pt = w;
  input.height_pt = h;
  input.options = options;
  input.region = region;
  return input;
}

std::vector<std::vector<std::uint8_t>> render_planes(const RenderInput& input) {
  CollectingSink sink;
  const auto result = render_bands(input, sink);
  // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value.
  // After a failure the caller gets whatever planes were collected.
  EXPECT_TRUE(result.has_value());
  if (result) {
    EXPECT_EQ(*result, RenderOutcome::Done);
  }
  return sink.planes;
}

void expect_same_planes_for_any_tiling(const DisplayList& list, std::uint64_t inks, double w,
                                       double h, RenderOptions options) {
  std::vector<std::vector<std::uint8_t>> reference;
  for (std::uint16_t tile : {256, 16, 52, 100}) {
    for (int threads : {1, 3, 8}) {
      options.tile_size = tile;
      tbb::task_arena arena(threads);
      std::vector<std::vector<std::uint8_t>> planes;
      // Rendering inside execute makes TBB work started there run in this arena, under its thread
      // limit.
      arena.execute([&] { planes = render_planes(render_input(list, inks, w, h, options)); });
      if (reference.empty()) {
        reference = planes;
        // The page must paint most of its inks somewhere for the comparison to mean much.
        std::size_t inked = 0;
        for (const auto& plane : planes) {
          inked += plane.size() - std::count(plane.begin(), plane.end(), 0);
        }
        // Counted over all inks, so the nonzero bytes must exceed one per pixel on average: more
        // than 10,000 of the 50,000 bytes of five 100 × 100 planes.
        EXPECT_GT(inked, planes[0].size());
      } else {
        EXPECT_TRUE(planes == reference) << "tile " << tile << ", " << threads << " threads";
      }
    }
  }
}

}  // namespace tunsel::testing
