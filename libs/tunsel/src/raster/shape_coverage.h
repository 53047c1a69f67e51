// Shape coverage masks: the 8-bit coverage of one item's shape over a pixel rectangle of a
// tile, and the product of coverage masks.
//
// Masks are tile side × tile side bytes, row-major with the given stride (the tile side);
// 0 = not covered, 255 = fully covered. Only bytes inside the rectangle are read or written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/coverage_rasterizer.h"
#include "raster/glyph_cache.h"
#include "raster/pixel_rect.h"
#include "raster/stroke_outline.h"
#include "tunsel/display_list.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {

// Per-renderer buffers of the rasteriser for a tile side × tile side area; reused for every
// shape, so a warm renderer allocates nothing here.
struct RasterScratch {
  explicit RasterScratch(std::uint32_t side) : raster(side) {}
  CoverageRasterizer raster;
  StrokeOutliner stroker;
  GlyphOutlineCache glyphs;  // hinted glyph outlines of this renderer
};

// Writes the coverage of `shape` under `device` (page space → tile pixels, applied after the
// shape's own transform) into `mask` inside `rect`:
// - fill: the path by its fill rule; a glyph fill (shape has a glyph reference) fills the
//   hinted outline of the scratch's glyph cache when it has one, and thresholds at
//   max(threshold, 128) when aliased;
// - stroke: the stroke outline by the non-zero rule; a pen thinner than one device pixel is
//   widened to one (a hairline), and an aliased hairline is shifted by 0.013 px and
//   thresholded at max(threshold, 128);
// - image rectangle: (0, 0)–(width, height) under the shape's transform;
// - empty: nothing (the rectangle is 0).
void shape_coverage_mask(RasterScratch& scratch, const ItemShape& shape, const Affine& device,
                         const CoverageSettings& settings, std::size_t stride,
                         const PixelRect& rect, std::uint8_t* mask);

// Each byte of `mask` inside `rect` becomes (mask × other + 127) / 255, first with `first`,
// then with `second`; a null mask is skipped.
void multiply_coverage(std::uint8_t* mask, const std::uint8_t* first, const std::uint8_t* second,
                       std::size_t stride, const PixelRect& rect);

}  // namespace tunsel
