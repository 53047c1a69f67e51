// Leaf painting of mesh shadings triangle by triangle: the triangles that the mesh's grid
// lists near the tile are scan-converted over their pixel boxes, newest first, and each
// covered pixel takes its colour from the first of them that holds it, once.
#pragma once

#include <cstdint>

#include "raster/paint_records.h"
#include "tunsel/display_list.h"
#include "tunsel/mesh_index.h"

namespace tunsel {

// Paints the mesh shading `paint` through the leaf's coverage and soft mask inside its
// rectangle into the target; `to_shading` maps tile pixels to shading space. The pixels get exactly
// what a search of every triangle per pixel gives them. False, with nothing painted, when the mesh
// has no grid or the tile's points cannot be placed on it; the caller then paints pixel by
// pixel.
bool paint_mesh_item(const PaintTarget& target, const LeafPaint& leaf, const ShadingPaint& paint,
                     const Affine& to_shading);

// The work of the mesh painter on this thread so far (triangle visits, candidates, pixels).
MeshWork& mesh_paint_work();

}  // namespace tunsel
