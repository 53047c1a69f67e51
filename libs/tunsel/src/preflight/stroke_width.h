// The width a stroke is drawn with on the page, for the hairline check.
#pragma once

#include "platform/geometry/geometry.h"

namespace tunsel::preflight::detail {

// The factor that turns a stroke's user-space line width into its drawn width under `m`:
// |det m| divided by the largest stretch of `m` over the path's tangent directions (segment
// ends, and inside curves where the tangent turns through m's direction of greatest stretch
// or stops turning); the smaller singular value of `m` for a path without a direction.
double stroke_width_factor(const Affine& m, const Path& path);

}  // namespace tunsel::preflight::detail
