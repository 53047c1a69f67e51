// Leaf painting of shading items: each covered pixel takes the shading's ink colour there.
#pragma once

#include <cstdint>

#include "raster/paint_records.h"
#include "tunsel/display_list.h"

namespace tunsel {

// Paints the shading through the leaf's coverage and soft mask into the target. Axial and radial
// shadings with a table cost one look-up per pixel; the others are evaluated and converted per
// pixel.
void paint_shading_item(const PaintTarget& target, const LeafPaint& leaf,
                        const ShadingPaint& shading);

// Whether painting `paint` spreads a leaf's rows over the render's spare threads
// (raster/spare_threads.h): a mesh, or a shading evaluated at every pixel.
bool shading_spreads_rows(const ShadingPaint& paint);

}  // namespace tunsel
