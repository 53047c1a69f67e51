#include "raster/shape_coverage.h"

#include <algorithm>
#include <cmath>

#include "raster/affine_ops.h"

namespace tunsel {
namespace {

// (m × o + 127) / 255 without a division: (v × 32897) >> 23 equals v / 255 for every
// v = m × o + 127 that two bytes can give.
inline std::uint8_t mul_byte(unsigned m, unsigned o) {
  return static_cast<std::uint8_t>(((m * o + 127u) * 32897u) >> 23);
}

void multiply_rows(std::uint8_t* mask, const std::uint8_t* other, std::size_t stride,
                   const PixelRect& rect) {
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    std::uint8_t* m = mask + y * stride;
    const std::uint8_t* o = other + y * stride;
    // A plain loop over bytes with the division-free product; the compiler vectorises it.
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) m[x] = mul_byte(m[x], o[x]);
  }
}

}  // namespace

void shape_coverage_mask(RasterScratch& scratch, const ItemShape& shape, const Affine& device,
                         const CoverageSettings& settings, std::size_t stride,
                         const PixelRect& rect, std::uint8_t* mask) {
  if (rect.empty()) return;
  // write_mask writes every byte of the rectangle; only shapes that draw nothing clear it.
  CoverageRasterizer& raster = scratch.raster;
  CoverageRule rule{FillRule::NonZero, settings.aliased, settings.threshold};

  if (const auto* fill = std::get_if<FillShape>(&shape); fill && fill->path) {
    const Affine m = compose(fill->transform, device);
    rule.fill_rule = fill->fill_rule;
    // Glyphs keep their stems when aliased: never below half coverage.
    if (fill->glyph && settings.aliased)
      rule.threshold = std::max<std::uint8_t>(rule.threshold, 128);
    raster.begin(rect);
    if (auto hinted =
            fill->glyph ? scratch.glyphs.lookup(*fill->glyph, m, settings.aliased) : std::nullopt) {
      raster.add_path(*hinted->outline, hinted->transform);
    } else {
      raster.add_path(*fill->path, m);
    }
    raster.write_mask(mask, stride, rule);
  } else if (const auto* stroke = std::get_if<StrokeShape>(&shape); stroke && stroke->path) {
    Affine m = compose(stroke->transform, device);
    const double s = affine_scale(m);
    double width = stroke->stroke.width;
    bool hairline = false;
    if (s > 0 && s * width < 1) {  // includes width 0: one device pixel wide
      width = 1 / s;
      hairline = true;
    }
    if (hairline && settings.aliased) {
      // Off the pixel grid by a hair, so that a hairline on a pixel edge picks one side.
      m.e += 0.013;
      m.f += 0.013;
      rule.threshold = std::max<std::uint8_t>(rule.threshold, 128);
    }
    // The chord tolerance in path units; the scale, not |a| or |d| alone, measures a rotated
    // transform correctly.
    const double tolerance = kFlattenTolerance / std::max(std::isfinite(s) ? s : 1.0, 1.0);
    raster.begin(rect);
    scratch.stroker.add_stroke(raster, *stroke->path, stroke->stroke, width, m, tolerance);
    raster.write_mask(mask, stride, rule);
  } else if (const auto* image = std::get_if<ImageRectShape>(&shape)) {
    const Affine m = compose(image->transform, device);
    const double w = image->width, h = image->height;
    const Point q[4] = {m.apply({0, 0}), m.apply({w, 0}), m.apply({w, h}), m.apply({0, h})};
    raster.begin(rect);
    for (int i = 0; i < 4; ++i) raster.add_line(q[i], q[(i + 1) % 4]);
    raster.write_mask(mask, stride, rule);
  } else {
    zero_rect(mask, stride, rect);  // empty shapes and shapes without a path
  }
}

void multiply_coverage(std::uint8_t* mask, const std::uint8_t* first, const std::uint8_t* second,
                       std::size_t stride, const PixelRect& rect) {
  if (first) multiply_rows(mask, first, stride, rect);
  if (second) multiply_rows(mask, second, stride, rect);
}

}  // namespace tunsel
