/*
 * Computes expected coverage from polygon areas instead of sampling. exact_area_mask cuts each
 * polygon to each pixel square and adds up what is left; the other functions turn strokes, dashes
 * and curves into polygons it can take.
 */
#include "support/raster_reference.h"

#include <algorithm>
#include <cmath>

namespace tunsel::testing {
namespace {

// Sutherland–Hodgman against one half-plane; keeps the signed area right even for concave
// polygons (the extra edges along the clip line cancel).
Polygon clip_half(const Polygon& in, int axis, double bound, bool keep_greater) {
  Polygon out;
  if (in.empty()) return out;
  auto coord = [&](const Point& p) { return axis == 0 ? p.x : p.y; };
  auto inside = [&](const Point& p) {
    return keep_greater ? coord(p) >= bound : coord(p) <= bound;
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Point& a = in[i];
    const Point& b = in[(i + 1) % in.size()];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) {
      // Exactly one end is inside here, so the two coordinates differ and the division is sound.
      // From 0 to 4 with the bound at 1, t is 0.25.
      const double t = (bound - coord(a)) / (coord(b) - coord(a));
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  return out;
}

// Shoelace sum: the unit square gives 1 or -1 depending on its direction. Fewer than three points
// give 0, so a polygon clipped away adds nothing.
double signed_area(const Polygon& p) {
  double sum = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % p.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

}  // namespace

std::vector<std::uint8_t> exact_area_mask(const std::vector<Polygon>& polygons, int side) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      double area = 0;
      for (const Polygon& poly : polygons) {
        Polygon c = clip_half(poly, 0, x, true);
        c = clip_half(c, 0, x + 1, false);
        c = clip_half(c, 1, y, true);
        c = clip_half(c, 1, y + 1, false);
        area += signed_area(c);
      }
      // Opposite directions cancel, which makes holes, and overlaps in one direction add up before
      // the cap. A half-covered pixel gives 128; two such polygons of the same direction give 255.
      const double v = std::min(std::fabs(area), 1.0);
      mask[static_cast<std::size_t>(y) * side + x] = static_cast<std::uint8_t>(v * 255 + 0.5);
    }
  }
  return mask;
}

// The ends must differ, as the normal is divided by the length. From (0, 0) to (10, 0) with width
// 2 the corners lie at y = 1 and y = -1.
Polygon segment_rectangle(Point p0, Point p1, double width) {
  const double len = std::hypot(p1.x - p0.x, p1.y - p0.y);
  const double nx = -(p1.y - p0.y) / len * width / 2, ny = (p1.x - p0.x) / len * width / 2;
  return {{p0.x + nx, p0.y + ny},
          {p1.x + nx, p1.y + ny},
          {p1.x - nx, p1.y - ny},
          {p0.x - nx, p0.y - ny}};
}

std::vector<Polygon> dashed_segment(Point p0, Point p1, double width,
                                    const std::vector<double>& dashes, double offset) {
  std::vector<Polygon> out;
  const double len = std::hypot(p1.x - p0.x, p1.y - p0.y);
  auto at = [&](double s) {
    return Point{p0.x + (p1.x - p0.x) * s / len, p0.y + (p1.y - p0.y) * s / len};
  };
  // Walk the pattern from the offset; position s runs along the segment.
  double s = -offset;
  std::size_t i = 0;
  // Dashes {3, 2} with offset 4 on a length of 10 start at s = -4 and yield 1 to 4 and 6 to 9. The
  // counter runs on across repeats, so an array of odd length swaps dashes and gaps each time. The
  // lengths must have a positive sum for the loop to end.
  while (s < len) {
    const double d = dashes[i % dashes.size()];
    if (i % 2 == 0) {
      const double a = std::max(s, 0.0), b = std::min(s + d, len);
      if (b > a) out.push_back(segment_rectangle(at(a), at(b), width));
    }
    s += d;
    ++i;
  }
  return out;
}

// Leaving out the start point lets curves be chained without duplicates; `out` should already end
// at p0. At j = n, t is exactly 1 and the last point is p3 itself.
void append_cubic(Polygon& out, Point p0, Point p1, Point p2, Point p3, int n) {
  for (int j = 1; j <= n; ++j) {
    const double t = static_cast<double>(j) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back(
        {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

}  // namespace tunsel::testing
