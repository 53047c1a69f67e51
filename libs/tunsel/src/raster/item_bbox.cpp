/*
 * Works out which device area a display item covers and which tile pixels that area can touch.
 * Both public box functions share one walk, which goes depth first through nested groups, maps
 * leaf boxes through the matrix and merges each finished group's box into its parent's. The cache
 * is optional and receives group boxes only.
 */
#include "raster/item_bbox.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/affine_ops.h"

namespace tunsel {
namespace {

// The result is NaN only when both inputs are; a bare comparison would let the argument order
// decide.
double pick_min(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

double pick_max(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

// Groups nest as deeply as the file made them; the walk keeps its own stack rather than
// recursing. Each frame is one group whose children are being unioned.
struct Frame {
  const DisplayItem* group;
  std::size_t next_child;
  // Meaningful only once any is true; until then the first child's box is taken as it is, so the
  // zero start never widens the union.
  Rect box;
  bool any;
};

Rect transformed_bbox(const DisplayItem& item, const Affine& m, BboxCache* cache) {
  const GroupPaint* top = item.paint.group();
  if (top == nullptr || top->items.empty()) return map_rect(item.bbox, m);
  std::vector<Frame> stack;
  stack.push_back({&item, 0, {}, false});
  Rect result;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GroupPaint& g = *f.group->paint.group();
    if (f.next_child == g.items.size()) {
      const Rect box = f.any ? f.box : map_rect(f.group->bbox, m);
      if (cache) (*cache)[f.group] = box;
      stack.pop_back();
      if (stack.empty()) {
        result = box;
      } else {
        Frame& parent = stack.back();
        parent.box = parent.any ? union_bbox(parent.box, box) : box;
        parent.any = true;
      }
      continue;
    }
    // The index advances before a nested group is pushed, so the parent resumes at the next child.
    // The push may reallocate the stack and leave f dangling, hence the immediate continue.
    const DisplayItem& child = g.items[f.next_child++];
    const GroupPaint* cg = child.paint.group();
    if (cg != nullptr && !cg->items.empty()) {
      stack.push_back({&child, 0, {}, false});
      continue;
    }
    const Rect box = map_rect(child.bbox, m);
    if (cache && cg != nullptr) (*cache)[&child] = box;
    f.box = f.any ? union_bbox(f.box, box) : box;
    f.any = true;
  }
  return result;
}

}  // namespace

Rect union_bbox(const Rect& a, const Rect& b) {
  return {pick_min(a.x0, b.x0), pick_min(a.y0, b.y0), pick_max(a.x1, b.x1), pick_max(a.y1, b.y1)};
}

Rect item_transformed_bbox(const DisplayItem& item, const Affine& m) {
  return transformed_bbox(item, m, nullptr);
}

Rect bin_item_bbox(const DisplayItem& item, const Affine& m, BboxCache& cache) {
  return transformed_bbox(item, m, &cache);
}

std::optional<PixelRect> pixel_rect_of_box(const Rect& box, std::uint32_t side) {
  if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) ||
      !std::isfinite(box.y1)) {
    return std::nullopt;
  }
  const double s = side;
  auto clamp = [s](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, s)); };
  // Clamping comes before the cast because converting a negative or too large double to an
  // unsigned integer is undefined. For example, x from 3.2 to 7.5 gives 2 to 9, while x from -5 to
  // -3 gives 0 to 0, which is empty.
  PixelRect r{clamp(std::floor(box.x0) - 1), clamp(std::floor(box.y0) - 1),
              clamp(std::ceil(box.x1) + 1), clamp(std::ceil(box.y1) + 1)};
  if (r.empty()) return std::nullopt;
  return r;
}

}  // namespace tunsel
