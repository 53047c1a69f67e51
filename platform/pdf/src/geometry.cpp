/*
 * Builds, transforms and measures paths and rectangles in plain coordinates. A path is a verb list
 * plus a flat point list, read in parallel: a move or line takes one point, a cubic three and a
 * close none. Bounds grow point by point through a shared helper, either from all control points
 * or, for the tight box, from end points and the curve's turning points.
 */
#include "platform/pdf/geometry.h"

#include <algorithm>
#include <cmath>

namespace tunsel::platform::pdf {
namespace {

// The box has no meaning until any is set; the first point seeds it, so the origin is not drawn
// into a box that lies elsewhere.
void include(PdfRect& r, bool& any, PdfPoint p) {
  if (!any) {
    r = PdfRect{p.x, p.y, p.x, p.y};
    any = true;
    return;
  }
  r.x0 = std::min(r.x0, p.x);
  r.y0 = std::min(r.y0, p.y);
  r.x1 = std::max(r.x1, p.x);
  r.y1 = std::max(r.y1, p.y);
}

// Parameters in (0, 1) where one coordinate of a cubic has a derivative of zero.
int cubic_extrema(double p0, double p1, double p2, double p3, double out[2]) {
  // B'(t)/3 = a t² + b t + c
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  int n = 0;
  // With a near zero the derivative is linear, and dividing by 2a would blow up. For values 0, 1,
  // 1, 0: a = 0, b = -2, c = 1, so t = 0.5, where the curve reaches 0.75.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) {
      double t = -c / b;
      if (t > 0 && t < 1) out[n++] = t;
    }
    return n;
  }
  const double disc = b * b - 4 * a * c;
  // No real root means the coordinate runs one way only, so its end points already bound it.
  if (disc < 0) return 0;
  const double s = std::sqrt(disc);
  for (double t : {(-b + s) / (2 * a), (-b - s) / (2 * a)}) {
    if (t > 0 && t < 1) out[n++] = t;
  }
  return n;
}

double cubic_at(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

// Moving the control points moves the curve exactly, since the map is affine; the verbs stay as
// they are.
PathData transform_path(const PathData& path, const PdfMatrix& m) {
  PathData out;
  out.verbs = path.verbs;
  out.points.reserve(path.points.size());
  for (const PdfPoint& p : path.points) out.points.push_back(m.apply(p));
  return out;
}

PathData rectangle_path(const PdfRect& r) {
  PathData out;
  out.verbs = {PathVerb::MoveTo, PathVerb::LineTo, PathVerb::LineTo, PathVerb::LineTo,
               PathVerb::Close};
  // Four points serve five verbs because Close takes none. axis_aligned_rect recognises this
  // shape.
  out.points = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
  return out;
}

// Encloses the curves, as a cubic stays within the hull of its control points, but may be larger
// than tight_bounds: heights 0, 1, 1, 0 give 1 here against 0.75 there.
std::optional<PdfRect> control_box(const PathData& path) {
  PdfRect r;
  bool any = false;
  for (const PdfPoint& p : path.points) include(r, any, p);
  if (!any) return std::nullopt;
  return r;
}

std::optional<PdfRect> tight_bounds(const PathData& path) {
  PdfRect r;
  bool any = false;
  std::size_t i = 0;
  PdfPoint current{};
  for (PathVerb verb : path.verbs) {
    switch (verb) {
      case PathVerb::MoveTo:
      case PathVerb::LineTo:
        // When the points run out before the verbs, the box gathered so far is returned.
        if (i >= path.points.size()) return any ? std::optional(r) : std::nullopt;
        current = path.points[i++];
        include(r, any, current);
        break;
      case PathVerb::CubicTo: {
        if (i + 3 > path.points.size()) return any ? std::optional(r) : std::nullopt;
        const PdfPoint p1 = path.points[i], p2 = path.points[i + 1], p3 = path.points[i + 2];
        i += 3;
        include(r, any, current);
        include(r, any, p3);
        double ts[2];
        // Each axis is solved separately, and the full curve point at each extremum is included;
        // it lies on the curve, so it cannot make the box too large.
        int n = cubic_extrema(current.x, p1.x, p2.x, p3.x, ts);
        for (int k = 0; k < n; ++k)
          include(r, any, {cubic_at(current.x, p1.x, p2.x, p3.x, ts[k]),
                           cubic_at(current.y, p1.y, p2.y, p3.y, ts[k])});
        n = cubic_extrema(current.y, p1.y, p2.y, p3.y, ts);
        for (int k = 0; k < n; ++k)
          include(r, any, {cubic_at(current.x, p1.x, p2.x, p3.x, ts[k]),
                           cubic_at(current.y, p1.y, p2.y, p3.y, ts[k])});
        current = p3;
        break;
      }
      case PathVerb::Close:
        break;
    }
  }
  if (!any) return std::nullopt;
  return r;
}

// Recognises a path that is exactly one upright rectangle and returns it with ordered corners.
// Comparisons are exact, so a slightly skewed edge is refused. (0,0), (4,0), (4,2), (0,2) passes
// with or without a Close.
std::optional<PdfRect> axis_aligned_rect(const PathData& path) {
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
  // The point count must match the verbs, which also keeps the indexing of p below in range.
  if (i != v.size() || (lines != 3 && lines != 4) || path.points.size() != lines + 1)
    return std::nullopt;
  const auto& p = path.points;
  if (lines == 4 && !(p[4] == p[0])) return std::nullopt;
  // Edges must alternate between horizontal and vertical.
  const bool first_horizontal = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y &&
                                p[3].x == p[0].x;
  const bool first_vertical = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x &&
                              p[3].y == p[0].y;
  if (!first_horizontal && !first_vertical) return std::nullopt;
  // p[0] and p[2] are opposite corners; min and max order them whichever way the path was drawn.
  return PdfRect{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                 std::max(p[0].y, p[2].y)};
}

// Gives the upright box around the transformed rectangle. All four corners are needed: under x' =
// x - y, y' = x + y the unit square spans x from -1 to 1, while its corners (0,0) and (1,1) alone
// would give zero width.
PdfRect transform_rect(const PdfRect& r, const PdfMatrix& m) {
  const PdfPoint corners[4] = {m.apply({r.x0, r.y0}), m.apply({r.x1, r.y0}),
                               m.apply({r.x1, r.y1}), m.apply({r.x0, r.y1})};
  PdfRect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const PdfPoint& c : corners) {
    out.x0 = std::min(out.x0, c.x);
    out.y0 = std::min(out.y0, c.y);
    out.x1 = std::max(out.x1, c.x);
    out.y1 = std::max(out.y1, c.y);
  }
  return out;
}

}  // namespace tunsel::platform::pdf
