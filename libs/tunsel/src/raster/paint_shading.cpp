#include "raster/paint_shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "raster/affine_ops.h"
#include "raster/leaf_paint.h"
#include "raster/paint_mesh.h"
#include "shading/cached_inks.h"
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
  if (!tabled && s.geometry == ShadingGeometry::Mesh &&
      paint_mesh_item(target, leaf, paint, to_shading)) {
    return;
  }
  const std::size_t ncomp = s.color_space ? component_count(*s.color_space) : 0;
  std::array<float, limits::kMaxFunctionOutputs> comps{};
  const std::span<const float> used(comps.data(), std::min(ncomp, comps.size()));
  CachedInks evaluated(paint.converter);
  const std::uint32_t side = target.side;
  const bool ais = item.alpha_is_shape;
  InkVector entry;  // a table entry, its storage reused from pixel to pixel
  std::size_t entry_index = kShadingTableSize;  // the entry `entry` holds; none yet
  // The selection of the last colour painted; a table entry or the background that comes
  // again, or components that convert to the same inks, reuse it.
  const InkVector* selected = nullptr;
  InkSelection selection;
  LeafCompositor composite(target, item.blend_mode);

  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      if (coverage[p] == 0) continue;
      const Point q = to_shading.apply({x + 0.5, y + 0.5});
      const InkVector* color = nullptr;
      if (tabled) {
        if (auto t = table_parameter(s, q)) {
          const std::size_t i = table_index(*t);
          if (i != entry_index) {
            paint.table->read(i, entry);
            entry_index = i;
            if (selected == &entry) selected = nullptr;
          }
          color = &entry;
        } else if (paint.background) {
          color = &*paint.background;
        }
      } else {
        switch (evaluate_shading_at(s, q, comps)) {
          case ShadingSample::Components: {
            bool converted = false;
            color = &evaluated.inks(used, converted);
            if (converted) selected = nullptr;
            break;
          }
          case ShadingSample::Background:
            if (paint.background) color = &*paint.background;
            break;
          case ShadingSample::Outside: break;
        }
      }
      if (color == nullptr) continue;
      if (color != selected) {
        selection = ink_color_selection(target, item, *color);
        composite.select(selection);
        selected = color;
      }
      const float c = coverage[p] * kByteScale;
      const float a = soft_mask ? (soft_mask[p] * kByteScale) * (c * alpha) : c * alpha;
      composite(p, ais ? a : c, a, selection);
    }
  }
}

}  // namespace tunsel
