#include "raster/leaf_paint.h"

#include <algorithm>

#include "raster/composite.h"
#include "raster/tile_renderer.h"

namespace tunsel {
namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// One ink over the rectangle on the opaque ink planes: v ← v + (amount − v) × t with
// t = coverage × alpha (× soft mask). Chosen once per item, so the pixel loops carry no
// branches on the paint.
void paint_run(float* plane, std::uint32_t side, float amount, const std::uint8_t* coverage,
               const std::uint8_t* soft_mask, const PixelRect& rect, float alpha) {
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    const std::size_t row = std::size_t{y} * side;
    const std::uint8_t* c = coverage + row;
    float* v = plane + row;
    if (soft_mask) {
      const std::uint8_t* s = soft_mask + row;
      for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
        const float t = (s[x] * kByteScale) * ((c[x] * kByteScale) * alpha);
        const float moved = v[x] + (amount - v[x]) * t;
        v[x] = t > 0.0f ? moved : v[x];
      }
    } else {
      for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
        const float t = (c[x] * kByteScale) * alpha;
        const float moved = v[x] + (amount - v[x]) * t;
        v[x] = t > 0.0f ? moved : v[x];
      }
    }
  }
}

void paint_ink_vector(TileRenderer& r, const DisplayItem& item, const InkVector& inks,
                      const std::uint8_t* coverage, const std::uint8_t* soft_mask,
                      const PixelRect& rect, float alpha) {
  const std::size_t n = r.ink_count();
  std::vector<float>& amounts = r.ink_amounts();
  std::vector<std::uint16_t>& list = r.ink_list();
  std::fill(amounts.begin(), amounts.end(), 0.0f);
  list.clear();
  InkSelection selection;
  if (inks.is_every_colorant()) {
    selection.mode = InkSelection::Every;
    selection.amount = inks.every_amount();
  } else {
    for (const InkPair& pair : inks.pairs()) {
      if (pair.colorant >= n) continue;  // no such plane (the reserved index included)
      amounts[pair.colorant] = pair.amount;
      list.push_back(pair.colorant);
    }
    selection.mode = item_knocks_out(item, r.simulate_overprint()) ? InkSelection::Knockout
                                                                   : InkSelection::Overprint;
    selection.amounts = amounts;
    selection.inks = list;
  }

  const std::span<float> planes = r.ink_planes();
  const std::uint32_t side = r.side();
  const std::size_t plane_size = std::size_t{side} * side;
  if (r.group_open() || item.blend_mode != 0) {
    for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
      for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
        const std::size_t p = std::size_t{y} * side + x;
        if (coverage[p] == 0) continue;
        const float c = coverage[p] * kByteScale;
        const float a = soft_mask ? (soft_mask[p] * kByteScale) * (c * alpha) : c * alpha;
        r.composite_item(p, c, a, selection, item.blend_mode, item.alpha_is_shape != 0);
      }
    }
    return;
  }

  // Direct path: Normal blending onto the opaque planes, one run per painted ink.
  switch (selection.mode) {
    case InkSelection::Every:
      for (std::size_t k = 0; k < n; ++k) {
        paint_run(planes.data() + k * plane_size, side, selection.amount, coverage, soft_mask,
                  rect, alpha);
      }
      break;
    case InkSelection::Knockout:
      for (std::size_t k = 0; k < n; ++k) {
        paint_run(planes.data() + k * plane_size, side, amounts[k], coverage, soft_mask, rect,
                  alpha);
      }
      break;
    case InkSelection::Overprint:
      for (std::uint16_t k : list) {
        paint_run(planes.data() + k * plane_size, side, amounts[k], coverage, soft_mask, rect,
                  alpha);
      }
      break;
  }
}

}  // namespace

void paint_leaf_item(TileRenderer& renderer, const DisplayItem& item, const ItemPaint& paint,
                     const std::uint8_t* coverage, const std::uint8_t* soft_mask,
                     const PixelRect& rect, const Affine& device, float alpha) {
  (void)device;  // images, shadings and patterns map pixels back through it
  if (const InkVector* inks = paint.inks()) {
    paint_ink_vector(renderer, item, *inks, coverage, soft_mask, rect, alpha);
  }
}

}  // namespace tunsel
