// Cutting quadratic and cubic Bézier curves into chords.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/geometry/geometry.h"

namespace tunsel {

// Chords for a curve of `order` (2 or 3) with control points ctrl[0..order] so that every
// chord stays within `tolerance` of the curve: n equal parameter steps stay within
// |B''| / (8 n²), and |B''| ≤ 2M (quadratic) or 6M (cubic) with M the largest second
// difference of the control points. At least 1, at most `max_chords`.
inline std::uint32_t curve_chord_count(const Point* ctrl, int order, double tolerance,
                                       std::uint32_t max_chords) {
  double m = 0;
  for (int k = 0; k + 2 <= order; ++k) {
    const double dx = ctrl[k].x - 2 * ctrl[k + 1].x + ctrl[k + 2].x;
    const double dy = ctrl[k].y - 2 * ctrl[k + 1].y + ctrl[k + 2].y;
    m = std::max(m, std::sqrt(dx * dx + dy * dy));
  }
  const double factor = order == 2 ? 0.25 : 0.75;
  const double want = std::ceil(std::sqrt(factor * m / tolerance));
  if (std::isnan(want)) return 1;
  return static_cast<std::uint32_t>(std::clamp(want, 1.0, static_cast<double>(max_chords)));
}

// The curve's point at parameter t.
inline Point curve_point(const Point* ctrl, int order, double t) {
  const double u = 1.0 - t;
  if (order == 2) {
    return {u * u * ctrl[0].x + 2 * u * t * ctrl[1].x + t * t * ctrl[2].x,
            u * u * ctrl[0].y + 2 * u * t * ctrl[1].y + t * t * ctrl[2].y};
  }
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * ctrl[0].x + b * ctrl[1].x + c * ctrl[2].x + d * ctrl[3].x,
          a * ctrl[0].y + b * ctrl[1].y + c * ctrl[2].y + d * ctrl[3].y};
}

}  // namespace tunsel
