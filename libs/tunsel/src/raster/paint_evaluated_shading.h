// Shadings evaluated at every covered pixel (function-based shadings that read both inputs,
// axial and radial ones without a colour table): each pixel's components from the shading,
// turned into inks and composited. The work is per pixel and needs no renderer's scratch, so
// the rows of a large leaf are spread over the render's spare threads (raster/spare_threads.h);
// every pixel gets the same bytes on any number of threads.
#pragma once

#include "platform/geometry/geometry.h"
#include "raster/paint_records.h"
#include "tunsel/display_list.h"

namespace tunsel {

// Paints the shading of `paint` through the leaf's coverage and soft mask, `to_shading`
// mapping tile pixels to shading space.
void paint_evaluated_shading(const PaintTarget& target, const LeafPaint& leaf,
                             const ShadingPaint& paint, const Affine& to_shading);

}  // namespace tunsel
