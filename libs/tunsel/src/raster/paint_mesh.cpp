#include "raster/paint_mesh.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "raster/affine_ops.h"
#include "raster/leaf_paint.h"
#include "raster/process_amounts.h"
#include "raster/range_selections.h"
#include "raster/spare_threads.h"
#include "shading/cached_inks.h"
#include "tunsel/limits.h"
#include "tunsel/shading_eval.h"

namespace tunsel {
namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// Relative error allowed for in the mappings between tile pixels and shading space: far above
// what their few roundings can make, far below a pixel.
constexpr double kMappingError = 1e-9;
// Mappings this badly conditioned are not trusted to place pixel boxes.
constexpr double kMaxCondition = 1e6;

// Leaves of fewer rows are painted on their tile's thread alone; spread leaves go in ranges of
// this many rows at least: each range sets up again every triangle that reaches its rows.
constexpr std::uint32_t kLeastSpreadRows = 32;
constexpr std::uint32_t kMeshRowsPerRange = 16;

// Per thread, reused from item to item and tile to tile: warm tiles allocate nothing.
struct MeshScratch {
  std::vector<std::uint8_t> taken;        // per tile pixel: a triangle holds it already
  std::vector<std::uint32_t> candidates;  // the triangles near the tile, newest first
};

thread_local MeshScratch t_scratch;
thread_local MeshWork t_work;

double norm(const Affine& m) {
  return std::fabs(m.a) + std::fabs(m.b) + std::fabs(m.c) + std::fabs(m.d);
}

// The tile pixels whose centres' points of shading space may fall in a shading-space box.
class PixelBoxes {
 public:
  PixelBoxes(const Affine& to_shading, const Affine& from_shading, const PixelRect& rect)
      : from_(from_shading), rect_(rect) {
    const double extent = std::max(rect.x1, rect.y1);
    // A pixel centre's point is off by the rounding of its mapping; mapped back, that error
    // grows by the inverse's scale.
    point_error_ = kMappingError * norm(from_shading) *
                   (norm(to_shading) * extent + std::fabs(to_shading.e) + std::fabs(to_shading.f));
    const double ad = std::fabs(to_shading.a * to_shading.d);
    const double bc = std::fabs(to_shading.b * to_shading.c);
    condition_ = (ad + bc) / std::fabs(to_shading.a * to_shading.d - to_shading.b * to_shading.c);
  }

  bool trusted() const {
    return condition_ <= kMaxCondition && point_error_ <= 0.5 && norm(from_) < 1e100;
  }

  // The pixels of the rectangle whose centres map into `box`, padded by a pixel and the
  // rounding error (`pad`, none when the box cannot be placed that precisely: then the whole
  // rectangle).
  PixelRect pixels_of(const Rect& box, std::optional<double>& pad_out) const {
    const Rect px = map_rect(box, from_);
    const double magnitude =
        std::max({std::fabs(box.x0), std::fabs(box.x1), std::fabs(box.y0), std::fabs(box.y1)});
    const double reach =
        std::max({std::fabs(px.x0), std::fabs(px.x1), std::fabs(px.y0), std::fabs(px.y1)});
    const double error =
        point_error_ + kMappingError * (norm(from_) * magnitude + std::fabs(from_.e) +
                                        std::fabs(from_.f) + condition_ * reach);
    pad_out.reset();
    if (!(error <= 0.5)) return rect_;
    const double pad = 1 + error;
    pad_out = pad;
    // Pixel x is inside when x + 0.5 lies in [px.x0 - pad, px.x1 + pad].
    const double x0 = std::ceil(px.x0 - pad - 0.5), x1 = std::floor(px.x1 + pad - 0.5) + 1;
    const double y0 = std::ceil(px.y0 - pad - 0.5), y1 = std::floor(px.y1 + pad - 0.5) + 1;
    auto clamp = [](double v, std::uint32_t lo, std::uint32_t hi) {
      return v <= lo ? lo : v >= hi ? hi : static_cast<std::uint32_t>(v);
    };
    return {clamp(x0, rect_.x0, rect_.x1), clamp(y0, rect_.y0, rect_.y1),
            clamp(x1, rect_.x0, rect_.x1), clamp(y1, rect_.y0, rect_.y1)};
  }

 private:
  Affine from_;
  PixelRect rect_;
  double point_error_ = 0;
  double condition_ = 0;
};

// Pixel space coordinates past this are not used to narrow rows: the clipping's rounding
// would no longer be far below a pixel.
constexpr double kMaxRowCoordinate = 1e7;
// Boxes narrower than this many pixels are not narrowed row by row: finding a row's columns
// costs about what testing a few pixels does.
constexpr std::uint32_t kMinNarrowedWidth = 12;

// Per pixel row, the columns of a triangle's box whose centres may be accepted: those within
// `margin` pixels of the triangle as mapped to pixel space. The margin holds the box's padding
// and rounding (PixelBoxes) and how far past the triangle its reach box lets points be
// accepted, so no accepted pixel is left out; the rows only spare the tests of pixels far
// outside the triangle in its box.
class TriangleRows {
 public:
  TriangleRows(const TriangleCorners& tri, const TriangleReach& reach, const Affine& from_shading,
               std::optional<double> pad, std::uint32_t box_width) {
    if (!pad) return;
    // How far the reach box lets accepted points lie past the triangle's own box.
    const double x0 = std::min({tri[0].x, tri[1].x, tri[2].x});
    const double x1 = std::max({tri[0].x, tri[1].x, tri[2].x});
    const double y0 = std::min({tri[0].y, tri[1].y, tri[2].y});
    const double y1 = std::max({tri[0].y, tri[1].y, tri[2].y});
    const double grow =
        std::max({x0 - reach.box.x0, reach.box.x1 - x1, y0 - reach.box.y0, reach.box.y1 - y1, 0.0});
    margin_ = *pad + 2 * grow * norm(from_shading) + 1e-6;
    for (std::size_t i = 0; i < 3; ++i) {
      corners_[i] = from_shading.apply(tri[i]);
      if (!(std::fabs(corners_[i].x) <= kMaxRowCoordinate) ||
          !(std::fabs(corners_[i].y) <= kMaxRowCoordinate))
        return;
    }
    // A narrow box has little to spare: its rows are tested whole.
    if (!(margin_ <= 4) || box_width < kMinNarrowedWidth) return;
    narrow_ = true;
  }

  // Columns [x0, x1) of `box` in row y that may be accepted; x0 >= x1 when none.
  std::pair<std::uint32_t, std::uint32_t> columns(std::uint32_t y, const PixelRect& box) const {
    if (!narrow_) return {box.x0, box.x1};
    const double centre = y + 0.5;
    const double b0 = centre - margin_, b1 = centre + margin_;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (std::size_t i = 0; i < 3; ++i) {
      Point p = corners_[i], q = corners_[(i + 1) % 3];
      if (p.y > q.y) std::swap(p, q);
      if (q.y < b0 || p.y > b1) continue;
      double xa = p.x, xb = q.x;
      if (q.y > p.y) {
        // The part of the edge inside the band.
        const double slope = (q.x - p.x) / (q.y - p.y);
        if (p.y < b0) xa = p.x + (b0 - p.y) * slope;
        if (q.y > b1) xb = p.x + (b1 - p.y) * slope;
      }
      lo = std::min({lo, xa, xb});
      hi = std::max({hi, xa, xb});
    }
    if (!(lo <= hi)) return {box.x0, box.x0};
    // Pixel x may be accepted when its centre x + 0.5 lies within the margin of [lo, hi].
    // The coordinates are bounded (kMaxRowCoordinate), so whole parts convert exactly.
    const double from = lo - margin_ - 0.5, to = hi + margin_ - 0.5;
    const auto from_whole = static_cast<std::int64_t>(from);
    const auto to_whole = static_cast<std::int64_t>(to);
    const double first = static_cast<double>(from_whole + (from > from_whole ? 1 : 0));
    const double last = static_cast<double>(to_whole - (to < to_whole ? 1 : 0)) + 1;
    const std::uint32_t x0 = first <= box.x0   ? box.x0
                             : first >= box.x1 ? box.x1
                                               : static_cast<std::uint32_t>(first);
    const std::uint32_t x1 = last <= x0       ? x0
                             : last >= box.x1 ? box.x1
                                              : static_cast<std::uint32_t>(last);
    return {x0, x1};
  }

 private:
  std::array<Point, 3> corners_{};
  double margin_ = 0;
  bool narrow_ = false;
};

// The box of shading space that holds the point of every pixel centre of the rectangle, grown
// by the rounding of the mapping.
Rect shading_region(const Affine& to_shading, const PixelRect& rect) {
  const Rect centres{rect.x0 + 0.5, rect.y0 + 0.5, rect.x1 - 0.5, rect.y1 - 0.5};
  Rect r = map_rect(centres, to_shading);
  const double extent = std::max(rect.x1, rect.y1);
  const double ex = kMappingError * ((std::fabs(to_shading.a) + std::fabs(to_shading.c)) * extent +
                                     std::fabs(to_shading.e));
  const double ey = kMappingError * ((std::fabs(to_shading.b) + std::fabs(to_shading.d)) * extent +
                                     std::fabs(to_shading.f));
  return {r.x0 - ex, r.y0 - ey, r.x1 + ex, r.y1 + ey};
}

// What painting one range of rows did, for the thread's mesh work.
struct RangeWork {
  std::uint64_t pixels = 0;
  std::uint64_t visits = 0;
};

// Paints rows [y0, y1) of the leaf: every covered pixel there starts open, then newest
// triangle first, each takes the open pixels that it holds, so a pixel ends with the highest
// triangle index that holds it, as a newest-first search finds it. A pixel is taken once and
// never given back, so its colour is made there and then, from the weights of the test that
// took it. Rows are painted the same whichever range holds them.
RangeWork paint_mesh_rows(const PaintTarget& target, const LeafPaint& leaf,
                          const ShadingPaint& paint, const Affine& to_shading,
                          const Affine& from_shading, const PixelBoxes& boxes,
                          std::span<const std::uint32_t> candidates, std::uint8_t* taken,
                          std::uint32_t y0, std::uint32_t y1) {
  const auto& [item_ptr, coverage, soft_mask, rect, device, alpha] = leaf;
  const DisplayItem& item = *item_ptr;
  const PreparedShading& s = *paint.shading;
  const std::uint32_t side = target.side;
  RangeWork work;
  std::uint64_t open = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::size_t row = std::size_t{y} * side;
    std::fill(taken + row + rect.x0, taken + row + rect.x1, std::uint8_t{0});
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) open += coverage[row + x] != 0;
  }
  work.pixels = open;

  const std::size_t ncomp = s.color_space ? component_count(*s.color_space) : 0;
  std::array<float, limits::kMaxFunctionOutputs> comps{};
  const std::span<const float> used(comps.data(), std::min(ncomp, comps.size()));
  CachedInks inks(paint.converter);
  RangeSelections& storage = RangeSelections::for_this_thread(target);
  InkSelection selection;
  LeafCompositor composite(target, item.blend_mode);
  // Gray, CMYK and RGB meshes paint the same four inks at every pixel: the selection is made
  // once and each new colour only rewrites the four amounts it points at.
  static_assert(limits::kMaxFunctionOutputs >= 4);
  ProcessAmounts process =
      storage.process(target, item, paint.converter, comps.data(), used.size());
  if (process.active()) {
    selection = process.selection();
    composite.select(selection);
  }
  const bool ais = item.alpha_is_shape;
  for (const std::uint32_t t : candidates) {
    if (open == 0) break;
    const TriangleCorners tri = s.mesh.corners(t);
    const TriangleReach reach = triangle_reach(tri);
    if (reach.kind == TriangleReach::Kind::Never) continue;  // no point is accepted
    std::optional<double> pad;
    const PixelRect box =
        reach.kind == TriangleReach::Kind::Box ? boxes.pixels_of(reach.box, pad) : rect;
    const std::uint32_t first = std::max(box.y0, y0), last = std::min(box.y1, y1);
    if (first >= last) continue;
    const TriangleFrame frame(tri);
    const TriangleRows rows(tri, reach, from_shading, pad, box.width());
    for (std::uint32_t y = first; y < last && open > 0; ++y) {
      const auto [x0, x1] = rows.columns(y, box);
      for (std::uint32_t x = x0; x < x1; ++x) {
        const std::size_t p = std::size_t{y} * side + x;
        if (coverage[p] == 0 || taken[p] != 0) continue;
        ++work.visits;
        const auto w = frame.weights(to_shading.apply({x + 0.5, y + 0.5}));
        if (!w) continue;
        taken[p] = 1;
        --open;
        if (mesh_sample(s, t, *w, comps) != ShadingSample::Components) continue;
        if (process.active()) {
          process.update();
        } else {
          bool converted = false;
          const InkVector& color = inks.inks(used, converted);
          if (converted) {
            selection = storage.select(target, item, color);
            composite.select(selection);
          }
        }
        const float c = coverage[p] * kByteScale;
        const float a = soft_mask ? (soft_mask[p] * kByteScale) * (c * alpha) : c * alpha;
        composite(p, ais ? a : c, a, selection);
      }
    }
  }
  return work;
}

}  // namespace

MeshWork& mesh_paint_work() { return t_work; }

bool paint_mesh_item(const PaintTarget& target, const LeafPaint& leaf, const ShadingPaint& paint,
                     const Affine& to_shading) {
  const PixelRect& rect = leaf.rect;
  const PreparedShading& s = *paint.shading;
  if (!s.mesh_index || rect.empty()) return false;
  const MeshIndex& index = *s.mesh_index;
  const auto from_shading = invert(to_shading);
  if (!from_shading) return false;
  const PixelBoxes boxes(to_shading, *from_shading, rect);
  if (!boxes.trusted()) return false;
  MeshScratch& scratch = t_scratch;
  if (!index.candidates(shading_region(to_shading, rect), scratch.candidates)) return false;
  const std::size_t side = target.side;
  scratch.taken.resize(std::max(scratch.taken.size(), side * side));
  // The ranges read this thread's scratch while it waits for them.
  const std::span<const std::uint32_t> candidates = scratch.candidates;
  std::uint8_t* const taken = scratch.taken.data();
  std::atomic<std::uint64_t> pixels{0}, visits{0};
  spread_rows(rect.y0, rect.y1, kLeastSpreadRows, kMeshRowsPerRange,
              [&](std::uint32_t y0, std::uint32_t y1) {
                const RangeWork work =
                    paint_mesh_rows(target, leaf, paint, to_shading, *from_shading, boxes,
                                    candidates, taken, y0, y1);
                pixels += work.pixels;
                visits += work.visits;
              });
  t_work.pixels += pixels.load();
  t_work.triangle_visits += visits.load();
  t_work.candidates += candidates.size();
  return true;
}

}  // namespace tunsel
