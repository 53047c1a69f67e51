// The geometry every layer speaks: points, affine transforms, boxes and paths.
//
// Transforms follow the PDF convention, six numbers (a, b, c, d, e, f) mapping (x, y) to
// (a·x + c·y + e, b·x + d·y + f). The types live in the project's top namespace because the
// content interpreter, the recorder and the rasteriser all hand them to each other unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tunsel {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Axis-aligned box (x0, y0)–(x1, y1); "empty" boxes keep x1 >= x0 and y1 >= y0 where the code
// says so.
struct Rect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A box as its corner of least coordinates, width and height: the form page boxes, report
// records and placements are written in. Which page corner (x, y) is depends on the space.
struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The corners of `b`: (x, y) and (x + width, y + height).
inline Rect rect_of(const Box& b) { return {b.x, b.y, b.x + b.width, b.y + b.height}; }

// The box of `r`'s corners: (x0, y0), x1 − x0 wide and y1 − y0 high.
inline Box box_of(const Rect& r) { return {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}; }

struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  friend bool operator==(const Affine&, const Affine&) = default;
};

// `first` then `second`: p ↦ second(first(p)).
inline Affine compose(const Affine& first, const Affine& second) {
  return {first.a * second.a + first.b * second.c,
          first.a * second.b + first.b * second.d,
          first.c * second.a + first.d * second.c,
          first.c * second.b + first.d * second.d,
          first.e * second.a + first.f * second.c + second.e,
          first.e * second.b + first.f * second.d + second.f};
}

inline Affine translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }

// Content streams build only move-to, line-to, cubic-to and close; quad-to comes from glyph
// outlines.
enum class PathVerb : std::uint8_t { MoveTo, LineTo, QuadTo, CubicTo, Close };

// A path: verbs in order, and their points in one array (move-to and line-to one point each,
// quad-to two, cubic-to three, close none). Coordinates in the path's own space.
struct Path {
  std::vector<PathVerb> verbs;
  std::vector<Point> points;

  void move_to(Point p) {
    verbs.push_back(PathVerb::MoveTo);
    points.push_back(p);
  }
  void line_to(Point p) {
    verbs.push_back(PathVerb::LineTo);
    points.push_back(p);
  }
  void quad_to(Point p1, Point p2) {
    verbs.push_back(PathVerb::QuadTo);
    points.insert(points.end(), {p1, p2});
  }
  void cubic_to(Point p1, Point p2, Point p3) {
    verbs.push_back(PathVerb::CubicTo);
    points.insert(points.end(), {p1, p2, p3});
  }
  void close() { verbs.push_back(PathVerb::Close); }

  bool empty() const { return verbs.empty(); }
  void clear() {
    verbs.clear();
    points.clear();
  }
};

// Which points a path encloses: non-zero winding or even-odd.
enum class FillRule : std::uint8_t { NonZero = 0, EvenOdd = 1 };

// How strokes end and meet (Square is the projecting square cap).
enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };

// Recorded paths are shared between items, clip entries and glyph references, never copied.
using SharedPath = std::shared_ptr<const Path>;

}  // namespace tunsel
