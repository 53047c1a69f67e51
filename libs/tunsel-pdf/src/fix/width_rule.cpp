/*
 * Finds the line width a stroke needs to reach a minimum thickness on the page, measured along the
 * direction its transform shrinks most. The largest scale is worked out first and the smallest is
 * derived from it.
 */
#include "tunsel-pdf/fix/width_rule.h"

#include <cmath>
#include <limits>

namespace tunsel::pdf {

// This is the larger eigenvalue of the matrix times its transpose. For a = 2, d = 0.5, b = c = 0
// it gives (4.25 + 3.75) / 2 = 4.
double largest_scale_squared(const Affine& m) {
  const double a = m.a, b = m.b, c = m.c, d = m.d;
  const double spread = a * a + b * b - c * c - d * d;
  const double cross = a * c + b * d;
  return (a * a + b * b + c * c + d * d + std::sqrt(spread * spread + 4 * cross * cross)) * 0.5;
}

EditResult<std::optional<float>> widened_line_width(const Affine& ctm, float width,
                                                    double min_width_pt) {
  const double s_max_squared = largest_scale_squared(ctm);
  double s_min = 0;
  // The two scales multiply to the absolute determinant, so dividing by the larger leaves the
  // smaller.
  if (s_max_squared != 0)
    s_min = std::abs(ctm.a * ctm.d - ctm.b * ctm.c) / std::sqrt(s_max_squared);
  // The negated comparison also catches NaN.
  if (s_max_squared == 0 || !(s_min > std::numeric_limits<double>::min()) || std::isinf(s_min)) {
    return edit_failure("singular-transform",
                        "A stroke has a singular transform; its physical width cannot be fixed.");
  }
  // An empty result means the stroke is already wide enough. With smallest scale 0.5, width 0.1
  // and minimum 0.25, 0.05 falls short and 0.5 is required.
  if (!(s_min * static_cast<double>(width) < min_width_pt)) return std::optional<float>{};
  const double required = min_width_pt / s_min;
  if (required > static_cast<double>(std::numeric_limits<float>::max())) {
    return edit_failure("invalid-option", "The required line width exceeds the PDF number range.");
  }
  float rounded = static_cast<float>(required);
  // Never below the exact requirement, and never zero.
  if (static_cast<double>(rounded) < required || rounded == 0)
    rounded = std::nextafter(rounded, std::numeric_limits<float>::infinity());
  return std::optional<float>{rounded};
}

}  // namespace tunsel::pdf
