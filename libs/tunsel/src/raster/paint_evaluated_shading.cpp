/*
 * Paints a shading by evaluating it at the centre of each covered pixel and compositing the
 * resulting colour. The leaf's rows are handed out in ranges, and each range runs the same row
 * painter with its own component array, colour cache and compositor. A sample either yields
 * components, asks for the background colour or lies outside. Components take the process-ink path
 * when it is active, otherwise they are converted to inks and a selection is built from them.
 */
#include "raster/paint_evaluated_shading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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
// Leaves of fewer rows are painted on their tile's thread alone; spread leaves go in ranges
// of this many rows at least.
constexpr std::uint32_t kLeastSpreadRows = 8;
constexpr std::uint32_t kRowsPerRange = 4;

void paint_rows(const PaintTarget& target, const LeafPaint& leaf, const ShadingPaint& paint,
                const Affine& to_shading, std::uint32_t y0, std::uint32_t y1) {
  const auto& [item_ptr, coverage, soft_mask, rect, device, alpha] = leaf;
  const DisplayItem& item = *item_ptr;
  const PreparedShading& s = *paint.shading;
  // Ranges of one leaf can run at the same time, so each builds its selections in storage
  // belonging to its thread.
  RangeSelections& storage = RangeSelections::for_this_thread(target);

  const std::size_t ncomp = s.color_space ? component_count(*s.color_space) : 0;
  std::array<float, limits::kMaxFunctionOutputs> comps{};
  // A view of comps, not a copy: it shows the values of the latest evaluation. It is empty when
  // the shading has no colour space.
  const std::span<const float> used(comps.data(), std::min(ncomp, comps.size()));
  CachedInks evaluated(paint.converter);
  // Gray, CMYK and RGB colours keep the selection of the four process inks and rewrite only
  // its amounts.
  static_assert(limits::kMaxFunctionOutputs >= 4);
  ProcessAmounts process =
      storage.process(target, item, paint.converter, comps.data(), used.size());
  // What `selection` was last built from: a pixel of the same colour reuses it.
  enum class Built : std::uint8_t { Nothing, Background, Evaluated };
  Built built = Built::Nothing;
  InkSelection selection;
  const auto select = [&](const InkVector& inks, Built what) {
    selection = storage.select(target, item, inks);
    built = what;
  };
  LeafCompositor composite(target, item.blend_mode);
  const std::uint32_t side = target.side;
  const bool ais = item.alpha_is_shape;
  const auto paint_pixel = [&](std::size_t p, const InkSelection& chosen) {
    composite.select(chosen);
    const float c = coverage[p] * kByteScale;
    // With coverage 128, soft mask 128 and alpha 0.5, c is about 0.502 and a about 0.126. The
    // shape passed on is then 0.126 if alpha is shape, otherwise 0.502.
    const float a = soft_mask ? (soft_mask[p] * kByteScale) * (c * alpha) : c * alpha;
    composite(p, ais ? a : c, a, chosen);
  };

  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      if (coverage[p] == 0) continue;
      const Point q = to_shading.apply({x + 0.5, y + 0.5});
      switch (evaluate_shading_at(s, q, comps)) {
        case ShadingSample::Components:
          if (process.active()) {
            process.update();
            paint_pixel(p, process.selection());
          } else {
            bool converted = false;
            const InkVector& color = evaluated.inks(used, converted);
            // An unchanged colour is not enough to reuse the selection: a background pixel in
            // between has overwritten it, so built is checked as well.
            if (converted || built != Built::Evaluated) select(color, Built::Evaluated);
            paint_pixel(p, selection);
          }
          break;
        case ShadingSample::Background:
          // Without a background colour the pixel is left untouched, as it is outside the shading.
          if (!paint.background) break;
          if (built != Built::Background) select(*paint.background, Built::Background);
          paint_pixel(p, selection);
          break;
        case ShadingSample::Outside: break;
      }
    }
  }
}

}  // namespace

void paint_evaluated_shading(const PaintTarget& target, const LeafPaint& leaf,
                             const ShadingPaint& paint, const Affine& to_shading) {
  const PixelRect& rect = leaf.rect;
  if (rect.empty()) return;
  // The lambda holds references to this call's arguments, so every range has to finish before the
  // function returns.
  const auto rows = [&](std::uint32_t y0, std::uint32_t y1) {
    paint_rows(target, leaf, paint, to_shading, y0, y1);
  };
  spread_rows(rect.y0, rect.y1, kLeastSpreadRows, kRowsPerRange, rows);
}

}  // namespace tunsel
