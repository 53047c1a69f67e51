/*
 * Works out how a page is shown: its size and the transform from PDF page space to a y-down view.
 * The media and crop boxes give the visible box, which is flipped, turned by Rotate and scaled by
 * UserUnit, in that order. The lookups by index return nothing when the page cannot be had. Trim
 * and bleed boxes pass through the same transform, so they line up with the page size.
 */
#include "tunsel/page_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/path_ops.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

// PDF allows any two opposite corners: {100, 200, 0, 0} becomes {0, 0, 100, 200}. intersection
// relies on this order.
Rect normalised(const Rect& b) {
  return Rect{std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1),
              std::max(b.y0, b.y1)};
}

Rect media_box_of(const platform::pdf::PageEntry& page) {
  if (page.media_box) return normalised(*page.media_box);
  return Rect{0, 0, kA4WidthPt, kA4HeightPt};
}

// Rotate reduced to 0, 90, 180 or 270 (nearest quarter turn).
int quarter_turns(std::int64_t rotate) {
  // The remainder keeps the sign of rotate, so -90 is first lifted to 270 and gives 3. The last
  // remainder catches rounding up to a full turn: 350 becomes 360, then 0.
  std::int64_t r = rotate % 360;
  if (r < 0) r += 360;
  r = 90 * ((r + 45) / 90);
  return static_cast<int>((r % 360) / 90);
}

double user_unit_of(const platform::pdf::PageEntry& page) {
  if (!page.user_unit) return 1.0;
  const float unit = static_cast<float>(*page.user_unit);
  // Tested after narrowing to float, so a value that overflows or vanishes in float falls back to
  // 1, as do NaN, zero and negative units.
  if (!(unit > 0.0f) || !std::isnormal(unit)) return 1.0;
  return unit;
}

// The part of `a` inside `b`; an empty one keeps x1 >= x0, y1 >= y0.
Rect intersection(const Rect& a, const Rect& b) {
  Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  // For boxes spanning 0 to 100 and 200 to 300, x0 is 200 and x1 is raised from 100 to 200: width
  // zero, not negative.
  r.x1 = std::max(r.x1, r.x0);
  r.y1 = std::max(r.y1, r.y0);
  return r;
}

Affine scaled(const Affine& m, double s) {
  return Affine{m.a * s, m.b * s, m.c * s, m.d * s, m.e * s, m.f * s};
}

}  // namespace

Rect visible_box(const platform::pdf::PageEntry& page) {
  Rect media = media_box_of(page);
  Rect crop = page.crop_box ? normalised(*page.crop_box) : media;
  return intersection(media, crop);
}

PageGeometry page_geometry(const platform::pdf::PageEntry& page) {
  Rect v = visible_box(page);
  float w = static_cast<float>(v.x1 - v.x0);
  float h = static_cast<float>(v.y1 - v.y0);
  constexpr float kTiny = 1.0f / 4096.0f;
  if (std::abs(w) <= kTiny || std::abs(h) <= kTiny) {
    // No visible area: an A4 sheet from the visible box's corner.
    w = static_cast<float>(kA4WidthPt);
    h = static_cast<float>(kA4HeightPt);
    v = Rect{v.x0, v.y0, v.x0 + w, v.y0 + h};
  } else {
    // A side that is visible but thinner than a point is widened to one point.
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
  }
  // y down from the top-left corner of the visible box, then the page's quarter turns
  // clockwise, as a viewer shows the page.
  const double W = w, H = h;
  // Maps y to v.y0 + H - y: with a bottom edge at 10 and a height of 100, y = 110 goes to 0 and y
  // = 10 to 100.
  const Affine flip{1, 0, 0, -1, -v.x0, v.y0 + H};
  Affine rotation;
  double width = W, height = H;
  switch (quarter_turns(page.rotate)) {
    case 1:
      // Sends (x, y) to (H - y, x), so the top-left corner lands at the top right; the sides swap.
      rotation = Affine{0, 1, -1, 0, H, 0};
      width = H;
      height = W;
      break;
    case 2: rotation = Affine{-1, 0, 0, -1, W, H}; break;
    case 3:
      rotation = Affine{0, -1, 1, 0, 0, W};
      width = H;
      height = W;
      break;
    default: break;
  }
  const double unit = user_unit_of(page);
  return PageGeometry{width * unit, height * unit, scaled(compose(flip, rotation), unit)};
}

std::optional<PageGeometry> page_geometry_at(const SourceDocument& document, std::size_t index) {
  auto page = document.document.page(index);
  if (!page) return std::nullopt;
  return page_geometry(*page);
}

std::optional<TrimBleedBoxes> read_trim_and_bleed_boxes(const SourceDocument& document,
                                                        std::size_t index) {
  auto page = document.document.page(index);
  if (!page) return std::nullopt;
  const PageGeometry geometry = page_geometry(*page);
  const Rect media = media_box_of(*page);
  auto clipped = [&](const std::optional<Rect>& box) -> std::optional<Box> {
    if (!box) return std::nullopt;
    const Rect r = intersection(normalised(*box), media);
    // Written as negated comparisons so that NaN is rejected along with empty boxes.
    if (!(r.x1 > r.x0) || !(r.y1 > r.y0)) return std::nullopt;
    const Rect p = transform_rect(r, geometry.page_transform);
    return box_of(p);
  };
  return TrimBleedBoxes{clipped(page->trim_box), clipped(page->bleed_box),
                        Box{0, 0, geometry.width_pt, geometry.height_pt}};
}

}  // namespace tunsel
