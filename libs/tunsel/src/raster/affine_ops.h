// Inversion, box mapping and scale of affine transforms.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/geometry/geometry.h"

namespace tunsel {

// None when the transform is singular or not finite.
inline std::optional<Affine> invert(const Affine& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (!(det != 0.0) || !std::isfinite(det)) return std::nullopt;
  const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
  return Affine{ia, ib, ic, id, -(m.e * ia + m.f * ic), -(m.e * ib + m.f * id)};
}

// The bounding box of the four mapped corners of `r`. A coordinate that is not a number
// stays not a number.
inline Rect map_rect(const Rect& r, const Affine& m) {
  const Point p[4] = {m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}), m.apply({r.x0, r.y1}),
                      m.apply({r.x1, r.y1})};
  Rect out{p[0].x, p[0].y, p[0].x, p[0].y};
  bool nan = false;
  for (const Point& q : p) {
    nan = nan || std::isnan(q.x) || std::isnan(q.y);
    out.x0 = std::min(out.x0, q.x);
    out.y0 = std::min(out.y0, q.y);
    out.x1 = std::max(out.x1, q.x);
    out.y1 = std::max(out.y1, q.y);
  }
  if (nan) out = {NAN, NAN, NAN, NAN};
  return out;
}

// The longer of the two mapped unit vectors; a length that is not a number counts as the
// other.
inline double affine_scale(const Affine& m) {
  return std::fmax(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
}

}  // namespace tunsel
