// The physical width of a stroke and the width that raises it to a minimum.
#pragma once

#include <optional>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// The square of the largest scale factor of the matrix.
double largest_scale_squared(const Affine& m);

// The width to stroke with under `ctm` (which includes the page's UserUnit) so that the line
// measures at least `min_width_pt` points on paper: none when `width` already does (the
// smallest scale factor times the width is not below the minimum), else the exact requirement
// rounded up to the next single-precision value. Errors: "singular-transform" when the
// transform has no smallest scale factor (whether or not the line is thin), "invalid-option"
// when the requirement exceeds the single-precision range.
EditResult<std::optional<float>> widened_line_width(const Affine& ctm, float width,
                                                    double min_width_pt);

}  // namespace tunsel::pdf
