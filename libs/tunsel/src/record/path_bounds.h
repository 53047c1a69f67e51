// Bounding boxes of recorded paths.
#pragma once

#include <optional>

#include "tunsel/geometry.h"

namespace tunsel::record {

// Tight bounds of the path's segments (curve extrema, not control points); none when the
// path has no point.
std::optional<Rect> tight_path_bounds(const Path& path);

// The bounding box of `r`'s four corners mapped by `m`.
Rect transform_box(const Rect& r, const Affine& m);

}  // namespace tunsel::record
