/*
 * Computes the space one copy of a sticker takes and compares two ways of turning it. Cut and
 * bleed boxes are built around the design at the origin, and their union becomes the footprint,
 * which remembers how far the design sits from its corner. The row comparison uses the footprint's
 * width to count copies across the media and its length to get the roll used.
 */
#include "impose/sticker/footprint.h"

#include <algorithm>
#include <cmath>

#include "impose/sticker/packing_input.h"
#include "platform/geometry/saturating.h"

namespace tunsel::pdf::impose {
namespace {

Rect square_around(double cx, double cy, double half) {
  return {cx - half, cy - half, cx + half, cy + half};
}

// Three-way of two exact lengths: smaller first; NaN on either side is no decision.
std::weak_ordering smaller_first(double a, double b) {
  if (a < b) return std::weak_ordering::less;
  if (a > b) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace

DesignBoxes design_boxes(const StickerItem& item, double a, double b) {
  const double o = item.cut_offset_mm;
  const double e = item.bleed_mm;
  switch (item.cut_shape) {
    case CutShape::Circle: {
      const double cx = a / 2, cy = b / 2, radius = std::max(a, b) / 2;
      // For a 40 by 30 design with offset -1 and bleed 2, the radius is 20, so the half sides are
      // 19 and 22 around (20, 15). The 0.5 floor keeps the cut circle at least 1 mm across.
      return {square_around(cx, cy, std::max(radius + o, 0.5)), square_around(cx, cy, radius + e)};
    }
    case CutShape::ReadySheet: return {{0, 0, a, b}, {0, 0, a, b}};
    case CutShape::DieCut:
    case CutShape::Rectangle: break;
  }
  const Rect bleed{-e, -e, a + e, b + e};
  if (o < 0) {
    // Each side may lose at most half of what exceeds 1 mm: a 4 by 3 design with offset -2 is
    // inset by 1, leaving a 2 by 1 cut.
    const double inset = std::min({-o, std::max(a - 1, 0.0) / 2, std::max(b - 1, 0.0) / 2});
    return {{inset, inset, a - inset, b - inset}, bleed};
  }
  return {{-o, -o, a + o, b + o}, bleed};
}

PartFootprint part_footprint(const StickerItem& item, double a, double b, std::uint16_t rotation) {
  const DesignBoxes boxes = design_boxes(item, a, b);
  const double x0 = std::min(boxes.cut.x0, boxes.bleed.x0);
  const double y0 = std::min(boxes.cut.y0, boxes.bleed.y0);
  const double x1 = std::max(boxes.cut.x1, boxes.bleed.x1);
  const double y1 = std::max(boxes.cut.y1, boxes.bleed.y1);
  // With offset 1 and bleed 3 the union starts at -3, so the design lies 3 mm inside the
  // footprint.
  return {.placed_height = b,
          .design_offset_x = -x0,
          .design_offset_y = -y0,
          .length = std::max(y1 - y0, 1.0),
          .width = std::max(x1 - x0, 1.0),
          .placed_width = a,
          .rotation = rotation};
}

std::size_t part_orientations(const StickerItem& item, std::span<PartFootprint, 2> out) {
  out[0] = part_footprint(item, item.width_mm, item.height_mm, 0);
  if (item.cut_shape == CutShape::Circle ||
      !(std::abs(item.width_mm - item.height_mm) > kPackingTolerance)) {
    return 1;
  }
  out[1] = part_footprint(item, item.height_mm, item.width_mm, 90);
  return 2;
}

std::uint64_t copies_per_row(double width, double media_width, double spacing) {
  if (!(width > 0)) return 1;
  // The last copy needs no gap after it, hence the spacing added to the media: (100 + 5) / (30 +
  // 5) gives 3. The minimum of 1 also protects the division by this count in
  // compare_row_orientations.
  return std::max<std::uint64_t>(
      1, saturating_count(std::floor((media_width + spacing) / (width + spacing))));
}

std::weak_ordering compare_row_orientations(std::uint64_t quantity, double media_width,
                                            double spacing, const PartFootprint& a,
                                            const PartFootprint& b) {
  auto roll_length = [&](const PartFootprint& f) {
    const std::uint64_t k = copies_per_row(f.width, media_width, spacing);
    // Rounds up without adding to quantity, which could overflow: 10 copies at 3 per row need 4
    // rows and 3 gaps.
    const double rows = static_cast<double>(quantity / k + (quantity % k != 0 ? 1 : 0));
    return f.length * rows + spacing * (rows - 1);
  };
  if (auto by_length = smaller_first(roll_length(a), roll_length(b)); by_length != 0) {
    return by_length;
  }
  if (auto by_height = smaller_first(a.placed_height, b.placed_height); by_height != 0) {
    return by_height;
  }
  return smaller_first(a.placed_width, b.placed_width);
}

}  // namespace tunsel::pdf::impose
