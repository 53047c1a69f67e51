/*
 * Works on paths held as two parallel lists: verbs, and the points those verbs take up in order. A
 * move or line takes one point, a quadratic two, a cubic three and a close none, so code that
 * walks the verbs keeps its own index into the points. Boxes are grown point by point in one small
 * accumulator; for curves it gets the end points plus the places where x or y turns back. Nothing
 * is kept between calls.
 */
#include "platform/geometry/path_ops.h"

#include <algorithm>
#include <cmath>

namespace tunsel {
namespace {

// `r` has meaning only once `any` is set. The first point becomes both corners, so the origin
// never slips into the box: (3, 5) then (1, 7) gives {1, 5, 3, 7}.
struct Bounds {
  Rect r;
  bool any = false;
  void add(Point p) {
    if (!any) {
      r = Rect{p.x, p.y, p.x, p.y};
      any = true;
      return;
    }
    r.x0 = std::min(r.x0, p.x);
    r.y0 = std::min(r.y0, p.y);
    r.x1 = std::max(r.x1, p.x);
    r.y1 = std::max(r.y1, p.y);
  }
  std::optional<Rect> result() const { return any ? std::optional(r) : std::nullopt; }
};

// Roots in (0, 1) of a t² + b t + c.
int roots01(double a, double b, double c, double out[2]) {
  int n = 0;
  // A vanishing `a` leaves a linear equation, and dividing by 2a would blow up. If `b` vanishes
  // too there is no single root to report.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) {
      const double t = -c / b;
      if (t > 0 && t < 1) out[n++] = t;
    }
    return n;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  const double s = std::sqrt(disc);
  // A zero discriminant yields the same root twice, which fits `out` and does not change a box.
  for (double t : {(-b + s) / (2 * a), (-b - s) / (2 * a)}) {
    if (t > 0 && t < 1) out[n++] = t;
  }
  return n;
}

Point cubic(Point p0, Point p1, Point p2, Point p3, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

Point quad(Point p0, Point p1, Point p2, double t) {
  const double u = 1 - t;
  return {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
          u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
}

}  // namespace

Path transform_path(const Path& path, const Affine& m) {
  Path out;
  out.verbs = path.verbs;
  out.points.reserve(path.points.size());
  for (const Point& p : path.points) out.points.push_back(m.apply(p));
  return out;
}

Path rectangle_path(const Rect& r) {
  Path out;
  out.verbs = {PathVerb::MoveTo, PathVerb::LineTo, PathVerb::LineTo, PathVerb::LineTo,
               PathVerb::Close};
  out.points = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
  return out;
}

std::optional<Rect> control_box(const Path& path) {
  Bounds b;
  for (const Point& p : path.points) b.add(p);
  return b.result();
}

std::optional<Rect> tight_bounds(const Path& path) {
  Bounds b;
  std::size_t i = 0;
  Point current{};
  const auto& pts = path.points;
  for (PathVerb verb : path.verbs) {
    switch (verb) {
      case PathVerb::MoveTo:
      case PathVerb::LineTo:
        // Checked before the read, so a short point list returns the box gathered so far.
        if (i >= pts.size()) return b.result();
        current = pts[i++];
        b.add(current);
        break;
      case PathVerb::QuadTo: {
        if (i + 2 > pts.size()) return b.result();
        const Point p1 = pts[i], p2 = pts[i + 1];
        i += 2;
        b.add(current);
        b.add(p2);
        for (int axis = 0; axis < 2; ++axis) {
          const double a0 = axis ? current.y : current.x, a1 = axis ? p1.y : p1.x,
                       a2 = axis ? p2.y : p2.x;
          // The slope is zero at t = (a0 - a1) / den. For 0, 10, 0 that is -10 / -20 = 0.5, where
          // the curve reaches 5, not the control value 10. With `den` near zero the axis is linear
          // and its end points suffice.
          const double den = a0 - 2 * a1 + a2;
          if (std::abs(den) > 1e-12) {
            const double t = (a0 - a1) / den;
            if (t > 0 && t < 1) b.add(quad(current, p1, p2, t));
          }
        }
        current = p2;
        break;
      }
      case PathVerb::CubicTo: {
        if (i + 3 > pts.size()) return b.result();
        const Point p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
        i += 3;
        b.add(current);
        b.add(p3);
        for (int axis = 0; axis < 2; ++axis) {
          const double a0 = axis ? current.y : current.x, a1 = axis ? p1.y : p1.x,
                       a2 = axis ? p2.y : p2.x, a3 = axis ? p3.y : p3.x;
          double ts[2];
          // Coefficients of the derivative divided by 3. For 0, 10, 10, 0 they are 0, -20, 10: the
          // linear branch gives t = 0.5 and the extreme 7.5.
          const int n = roots01(-a0 + 3 * a1 - 3 * a2 + a3, 2 * (a0 - 2 * a1 + a2), a1 - a0, ts);
          for (int k = 0; k < n; ++k) b.add(cubic(current, p1, p2, p3, ts[k]));
        }
        current = p3;
        break;
      }
      case PathVerb::Close: break;
    }
  }
  return b.result();
}

std::optional<Rect> axis_aligned_rect(const Path& path) {
  // move, line, line, line, [line back to start], [close]
  const auto& v = path.verbs;
  if (v.size() < 4 || v[0] != PathVerb::MoveTo) return std::nullopt;
  std::size_t lines = 0;
  std::size_t i = 1;
  while (i < v.size() && v[i] == PathVerb::LineTo) {
    ++lines;
    ++i;
  }
  if (i < v.size() && v[i] == PathVerb::Close) ++i;
  // The point count check makes p[0] to p[3], and p[4] with four lines, valid below.
  if (i != v.size() || (lines != 3 && lines != 4) || path.points.size() != lines + 1)
    return std::nullopt;
  const auto& p = path.points;
  if (lines == 4 && !(p[4] == p[0])) return std::nullopt;
  // Edges must alternate between horizontal and vertical.
  const bool first_horizontal =
      p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool first_vertical =
      p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!first_horizontal && !first_vertical) return std::nullopt;
  // p[0] and p[2] are opposite corners whichever way the path runs, so min and max order them.
  return Rect{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
              std::max(p[0].y, p[2].y)};
}

Rect transform_rect(const Rect& r, const Affine& m) {
  // Two corners would not do under rotation or shear. Four adds always fill the box, so `b.r` is
  // returned directly.
  Bounds b;
  b.add(m.apply({r.x0, r.y0}));
  b.add(m.apply({r.x1, r.y0}));
  b.add(m.apply({r.x1, r.y1}));
  b.add(m.apply({r.x0, r.y1}));
  return b.r;
}

}  // namespace tunsel
