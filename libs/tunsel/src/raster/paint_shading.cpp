#include "raster/paint_shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "raster/affine_ops.h"
#include "raster/leaf_paint.h"
#include "tunsel/limits.h"
#include "tunsel/shading_eval.h"

namespace tunsel {
namespace {

constexpr float kByteScale = 1.0f / 255.0f;

}  // namespace

void paint_shading_item(const PaintTarget& target, const LeafPaint& leaf,
                        const ShadingPaint& paint) {
  const auto& [item_ptr, coverage, soft_mask, rect, device, alpha] = leaf;
  const DisplayItem& item = *item_ptr;
  if (!paint.shading) return;
  const PreparedShading& s = *paint.shading;
  const auto pixel_to_page = invert(device);
  if (!pixel_to_page) return;
  const Affine to_shading = compose(*pixel_to_page, s.page_to_shading);
  const bool tabled =
      paint.table && paint.table->size() == kShadingTableSize &&
      (s.kind == ShadingKind::AxialRadialSingle || s.kind == ShadingKind::AxialRadialPerComponent);
  const std::size_t ncomp = s.color_space ? component_count(*s.color_space) : 0;
  std::array<float, limits::kMaxFunctionOutputs> comps{};
  const std::uint32_t side = target.side;
  const bool ais = item.alpha_is_shape;
  InkVector evaluated;

  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      if (coverage[p] == 0) continue;
      const Point q = to_shading.apply({x + 0.5, y + 0.5});
      const InkVector* color = nullptr;
      if (tabled) {
        if (auto t = table_parameter(s, q)) {
          color = &(*paint.table)[table_index(*t)];
        } else if (paint.background) {
          color = &*paint.background;
        }
      } else {
        switch (evaluate_shading_at(s, q, comps)) {
          case ShadingSample::Components:
            evaluated =
                color_to_inks(paint.converter,
                              std::span<const float>(comps.data(), std::min(ncomp, comps.size())));
            color = &evaluated;
            break;
          case ShadingSample::Background:
            if (paint.background) color = &*paint.background;
            break;
          case ShadingSample::Outside: break;
        }
      }
      if (color == nullptr) continue;
      const InkSelection selection = ink_color_selection(target, item, *color);
      const float c = coverage[p] * kByteScale;
      const float a = soft_mask ? (soft_mask[p] * kByteScale) * (c * alpha) : c * alpha;
      composite_leaf_pixel(target, p, c, a, selection, std::to_underlying(item.blend_mode), ais);
    }
  }
}

}  // namespace tunsel
