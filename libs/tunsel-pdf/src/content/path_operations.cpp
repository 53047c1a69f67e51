/*
 * Turns a path's verbs and points into the content operators m, l, c and h. The points run through
 * a grid that leaves them alone or shifts them to an origin and rounds them, while the walk itself
 * keeps the current point unrounded, so rounding errors do not add up from one segment to the
 * next. With rounding on, a curve too flat to differ from its chord is written as a line.
 */
#include "tunsel-pdf/content/path_operations.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tunsel::pdf {
namespace {

// Coordinates as written: relative to an origin and rounded to a number of decimal places, or
// as they are.
struct Grid {
  double scale = 0;  // 10 to the power of the places; 0: no rounding
  Point origin{0, 0};
  PlaceForm form = PlaceForm::Decimals;

  // With two places and origin x = 10, an x of 12.346 becomes 2.35 as Decimals and 235 as Units.
  // Adding 0.0 turns a negative zero into a plain one.
  Point operator()(Point p) const {
    if (scale == 0) return p;
    if (form == PlaceForm::Units) {
      return {std::round((p.x - origin.x) * scale) + 0.0,
              std::round((p.y - origin.y) * scale) + 0.0};
    }
    return {rounded(p.x - origin.x, scale), rounded(p.y - origin.y, scale)};
  }

  static double rounded(double v, double scale) {
    const double scaled = std::round(v * scale);
    // A product that overflows to infinity, or a NaN, gives back the value unrounded.
    return std::isfinite(scaled) ? scaled / scale + 0.0 : v;  // + 0: no negative zero
  }

  // `c` lies on the segment from `a` to `b`, within half the last place.
  bool on_segment(Point a, Point b, Point c) const {
    // Without rounding there is no tolerance to measure against, so curves stay curves.
    if (scale == 0) return false;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length_squared = dx * dx + dy * dy;
    const double tolerance = 0.5 / scale;
    const double cx = c.x - a.x, cy = c.y - a.y;
    // The ends coincide, so the distance to that point decides, and the divisions below never see
    // a zero length.
    if (!(length_squared > 0)) return std::hypot(cx, cy) <= tolerance;
    const double along = (cx * dx + cy * dy) / length_squared;
    const double across = std::abs(cx * dy - cy * dx) / std::sqrt(length_squared);
    // A control point beyond either end could make the curve overshoot the segment, which a line
    // would lose.
    return along >= 0 && along <= 1 && across <= tolerance;
  }
};

// The clamp keeps the scale between 1 and 10 to the 9th, so it is never the 0 that means no
// rounding.
double place_scale(int places) { return std::pow(10.0, std::clamp(places, 0, 9)); }

void operation(ContentOperationList& out, const char* op, std::initializer_list<Point> points) {
  for (const Point p : points) {
    out.add_real(static_cast<float>(p.x));
    out.add_real(static_cast<float>(p.y));
  }
  out.finish_operation(op);
}

void write_path(ContentOperationList& out, const Path& path, const Grid& grid) {
  constexpr double kTwoThirds = 0.6666666666666666;
  Point current{0, 0};
  Point start{0, 0};
  // Index of the next unread point. A move or line uses one, a quadratic two, a cubic three and a
  // close none; `points` must hold that many, as the reads are not checked.
  std::size_t next = 0;
  const auto curve = [&](Point c1, Point c2, Point p) {
    if (grid.on_segment(current, p, c1) && grid.on_segment(current, p, c2)) {
      operation(out, "l", {grid(p)});
    } else {
      operation(out, "c", {grid(c1), grid(c2), grid(p)});
    }
    current = p;
  };
  for (const PathVerb verb : path.verbs) {
    switch (verb) {
      case PathVerb::MoveTo:
        current = start = path.points[next++];
        operation(out, "m", {grid(current)});
        break;
      case PathVerb::LineTo:
        current = path.points[next++];
        operation(out, "l", {grid(current)});
        break;
      case PathVerb::QuadTo: {
        const Point q = path.points[next];
        const Point p = path.points[next + 1];
        next += 2;
        // A quadratic curve is raised to a cubic by placing each control point two thirds of the
        // way from an end to `q`: from (0, 0) over (3, 3) to (6, 0) gives (2, 2) and (4, 2).
        curve({current.x + kTwoThirds * (q.x - current.x),
               current.y + kTwoThirds * (q.y - current.y)},
              {p.x + kTwoThirds * (q.x - p.x), p.y + kTwoThirds * (q.y - p.y)}, p);
        break;
      }
      case PathVerb::CubicTo:
        curve(path.points[next], path.points[next + 1], path.points[next + 2]);
        next += 3;
        break;
      case PathVerb::Close:
        out.finish_operation("h");
        // Closing returns to the start of the subpath, and a curve that follows without a move is
        // computed from there.
        current = start;
        break;
    }
  }
}

}  // namespace

void append_path_operations(ContentOperationList& out, const Path& path) {
  write_path(out, path, Grid{});
}

Point rounded_point(Point p, int places) {
  const double scale = place_scale(places);
  return {Grid::rounded(p.x, scale), Grid::rounded(p.y, scale)};
}

void append_path_operations(ContentOperationList& out, const Path& path, int places, Point origin,
                            PlaceForm form) {
  write_path(out, path, Grid{place_scale(places), origin, form});
}

std::vector<ContentOperation> path_to_operations(const Path& path) {
  ContentOperationList list;
  append_path_operations(list, path);
  std::vector<ContentOperation> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.operation(i));
  return out;
}

}  // namespace tunsel::pdf
