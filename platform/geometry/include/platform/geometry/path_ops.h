// Operations on paths and boxes: mapping, rectangle paths and bounds.
#pragma once

#include <optional>

#include "platform/geometry/geometry.h"

namespace tunsel {

// The path with every point mapped by `m`.
Path transform_path(const Path& path, const Affine& m);

// A closed rectangle path: move to (x0, y0), lines to (x1, y0), (x1, y1), (x0, y1), close.
Path rectangle_path(const Rect& r);

// The box of all points (control points included); none for a path without points.
std::optional<Rect> control_box(const Path& path);

// Tight bounds of the path's segments (curve extrema, not control points); none when the path
// has no point. A verb whose points are missing ends the walk.
std::optional<Rect> tight_bounds(const Path& path);

// The rectangle when the path is exactly one axis-aligned rectangle (four corners, optionally
// back to the start, optionally closed); none otherwise.
std::optional<Rect> axis_aligned_rect(const Path& path);

// The bounding box of `r`'s four corners mapped by `m`, in the order (x0, y0), (x1, y0),
// (x1, y1), (x0, y1).
Rect transform_rect(const Rect& r, const Affine& m);

}  // namespace tunsel
