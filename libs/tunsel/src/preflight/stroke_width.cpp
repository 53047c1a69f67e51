/*
 * Finds the smallest factor by which a transform scales the width of a stroke along a path. A
 * stroke running in direction t is scaled across by |det m| / |m·t̂|, so the narrowest place is
 * where the tangent is stretched most. The direction of greatest stretch is computed first,
 * because the search inside curves needs it. The path is then walked once, collecting the largest
 * stretch among its tangents.
 */
#include "stroke_width.h"

#include <algorithm>
#include <cmath>

namespace tunsel::preflight::detail {
namespace {

Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
bool nonzero(Point p) { return p.x != 0 || p.y != 0; }

struct Stretch {
  double a, b, c, d;
  // |m·t̂| for a non-zero direction t.
  double of(Point t) const {
    const double len = std::hypot(t.x, t.y);
    const double x = (a * t.x + c * t.y) / len;
    const double y = (b * t.x + d * t.y) / len;
    return std::hypot(x, y);
  }
};

// Singular values of m (largest first) and the direction of greatest stretch.
void singular(const Affine& m, double& s1, double& s2, Point& v) {
  // p, q and r form the symmetric matrix mᵀm, whose eigenvalues are the squared singular values.
  // For a = 3, d = 1, b = c = 0, p is 9 and q is 1, so mean 5 and spread 4 give 9 and 1, hence s1
  // = 3 and s2 = 1.
  const double p = m.a * m.a + m.b * m.b;
  const double q = m.c * m.c + m.d * m.d;
  const double r = m.a * m.c + m.b * m.d;
  const double mean = (p + q) / 2;
  const double spread = std::hypot((p - q) / 2, r);
  const double l1 = mean + spread;
  // Rounding can push the difference just below zero, and the square root would then be NaN.
  const double l2 = std::max(mean - spread, 0.0);
  s1 = std::sqrt(l1);
  s2 = std::sqrt(l2);
  if (r != 0) {
    v = {r, l1 - p};
    // Both forms solve the same eigenvector equation. When l1 − p nearly cancels, the second form
    // avoids relying on that small, inexact difference.
    if (!nonzero(v) || std::abs(l1 - p) < std::abs(l1 - q) * 1e-12) v = {l1 - q, r};
  } else {
    v = p >= q ? Point{1, 0} : Point{0, 1};
  }
}

// Real roots of k2 u² + k1 u + k0 strictly inside (0, 1).
int roots_in_unit(double k2, double k1, double k0, double out[2]) {
  int n = 0;
  auto keep = [&](double u) {
    // The ends are left out because the callers add the end tangents themselves.
    if (u > 0 && u < 1 && std::isfinite(u)) out[n++] = u;
  };
  const double scale = std::max({std::abs(k2), std::abs(k1), std::abs(k0)});
  if (scale == 0) return 0;
  // The threshold is relative, so the size of the coordinates does not matter. A negligible k2 is
  // handled as a linear equation, which avoids dividing by almost zero.
  if (std::abs(k2) <= scale * 1e-12) {
    if (k1 != 0) keep(-k0 / k1);
    return n;
  }
  const double disc = k1 * k1 - 4 * k2 * k0;
  if (disc < 0) return 0;
  const double sq = std::sqrt(disc);
  keep((-k1 - sq) / (2 * k2));
  keep((-k1 + sq) / (2 * k2));
  return n;
}

class TangentMax {
 public:
  TangentMax(const Affine& m, Point v) : stretch_{m.a, m.b, m.c, m.d}, v_(v) {}

  void direction(Point t) {
    // A zero vector has no direction and would divide by zero in Stretch::of. Skipping it also
    // leaves any_ false for paths made only of points.
    if (!nonzero(t)) return;
    best_ = std::max(best_, stretch_.of(t));
    any_ = true;
  }

  // A curve with derivative D0 + 2u(D1 − D0) + u²(D0 − 2D1 + D2) (cubic: Di the control
  // point steps; a quadratic passes D1 = D2 through `quadratic`).
  void cubic(Point p0, Point p1, Point p2, Point p3) {
    // The stretch can peak only at an end, where the tangent is parallel to v, or where it
    // reverses its turning, so these candidates are enough.
    const Point d0 = sub(p1, p0), d1 = sub(p2, p1), d2 = sub(p3, p2);
    // If a control point coincides with the end point, the derivative there is zero and the
    // tangent points to the next distinct point.
    direction(nonzero(d0) ? d0 : nonzero(sub(p2, p0)) ? sub(p2, p0) : sub(p3, p0));
    direction(nonzero(d2) ? d2 : nonzero(sub(p3, p1)) ? sub(p3, p1) : sub(p3, p0));
    auto derivative = [&](double u) {
      const double w0 = (1 - u) * (1 - u), w1 = 2 * u * (1 - u), w2 = u * u;
      return Point{w0 * d0.x + w1 * d1.x + w2 * d2.x, w0 * d0.y + w1 * d1.y + w2 * d2.y};
    };
    double u[2];
    // The tangent is parallel to v: cross(B'(u), v) = 0.
    const double c0 = cross(d0, v_), c1 = cross(d1, v_), c2 = cross(d2, v_);
    for (int i = 0, n = roots_in_unit(c0 - 2 * c1 + c2, 2 * (c1 - c0), c0, u); i < n; ++i) {
      direction(derivative(u[i]));
    }
    // The tangent stops turning: cross(B'(u), B''(u)) = 0, a quadratic in u.
    const Point a = sub(d1, d0);
    const Point b = {d0.x - 2 * d1.x + d2.x, d0.y - 2 * d1.y + d2.y};
    // B'/3 = d0 + 2u a + u² b, B''/6 = a + u b.
    const double k0 = cross(d0, a);
    const double k1 = cross(d0, b);
    // The u³ term vanishes because cross(b, b) is 0, and 2·cross(a, b) + cross(b, a) leaves
    // cross(a, b).
    const double k2 = cross(a, b);
    for (int i = 0, n = roots_in_unit(k2, k1, k0, u); i < n; ++i) direction(derivative(u[i]));
  }

  void quadratic(Point p0, Point p1, Point p2) {
    const Point d0 = sub(p1, p0), d1 = sub(p2, p1);
    direction(nonzero(d0) ? d0 : sub(p2, p0));
    direction(nonzero(d1) ? d1 : sub(p2, p0));
    // B'/2 = d0 + u (d1 − d0); parallel to v where the cross product vanishes.
    const double c0 = cross(d0, v_), c1 = cross(d1, v_);
    double u[2];
    for (int i = 0, n = roots_in_unit(0, c1 - c0, c0, u); i < n; ++i) {
      direction({d0.x + u[i] * (d1.x - d0.x), d0.y + u[i] * (d1.y - d0.y)});
    }
  }

  bool any() const { return any_; }
  double best() const { return best_; }

 private:
  Stretch stretch_;
  Point v_;
  double best_ = 0;
  bool any_ = false;
};

}  // namespace

double stroke_width_factor(const Affine& m, const Path& path) {
  double s1 = 0, s2 = 0;
  Point v;
  singular(m, s1, s2, v);
  TangentMax tangents(m, v);
  Point current, start;
  std::size_t k = 0;
  for (PathVerb verb : path.verbs) {
    switch (verb) {
      case PathVerb::MoveTo:
        // With too few points the result falls back to s2, the smallest factor the transform can
        // give in any direction.
        if (k >= path.points.size()) return s2;
        current = start = path.points[k++];
        break;
      case PathVerb::LineTo:
        if (k >= path.points.size()) return s2;
        tangents.direction(sub(path.points[k], current));
        current = path.points[k++];
        break;
      case PathVerb::QuadTo:
        if (k + 2 > path.points.size()) return s2;
        tangents.quadratic(current, path.points[k], path.points[k + 1]);
        current = path.points[k + 1];
        k += 2;
        break;
      case PathVerb::CubicTo:
        if (k + 3 > path.points.size()) return s2;
        tangents.cubic(current, path.points[k], path.points[k + 1], path.points[k + 2]);
        current = path.points[k + 2];
        k += 3;
        break;
      case PathVerb::Close:
        // The closing edge is stroked too; if the path is already back at its start, the zero
        // vector is ignored.
        tangents.direction(sub(start, current));
        current = start;
        break;
    }
  }
  if (!tangents.any()) return s2;
  const double s_max = tangents.best();
  if (!(s_max > 0)) return s2;
  // With a = 3, d = 1 and b = c = 0, a horizontal line gives 3 / 3 = 1 and a vertical one 3 / 1 =
  // 3. A path with both gives 1.
  return std::abs(m.a * m.d - m.b * m.c) / s_max;
}

}  // namespace tunsel::preflight::detail
