// Plain geometry of the content interpreter: points, matrices, rectangles and paths.
//
// Matrices are six doubles (a, b, c, d, e, f) mapping (x, y) to (a·x + c·y + e, b·x + d·y + f),
// the PDF convention. `concat(m, n)` applies m first, then n.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tunsel::platform::pdf {

struct PdfPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PdfPoint&, const PdfPoint&) = default;
};

struct PdfMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  PdfPoint apply(PdfPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  friend bool operator==(const PdfMatrix&, const PdfMatrix&) = default;
};

// m first, then n.
inline PdfMatrix concat(const PdfMatrix& m, const PdfMatrix& n) {
  return PdfMatrix{m.a * n.a + m.b * n.c,       m.a * n.b + m.b * n.d,
                   m.c * n.a + m.d * n.c,       m.c * n.b + m.d * n.d,
                   m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// (x0, y0)–(x1, y1); "empty" boxes keep x1 >= x0 and y1 >= y0 where the code says so.
struct PdfRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const PdfRect&, const PdfRect&) = default;
};

enum class PathVerb : std::uint8_t { MoveTo, LineTo, CubicTo, Close };

// A path as the content stream builds it: move-to and line-to one point, cubic-to three,
// close none.
struct PathData {
  std::vector<PathVerb> verbs;
  std::vector<PdfPoint> points;

  bool empty() const { return verbs.empty(); }
  void clear() {
    verbs.clear();
    points.clear();
  }
};

// The path with every point mapped by `m`.
PathData transform_path(const PathData& path, const PdfMatrix& m);
// A closed rectangle path (move, three lines, close).
PathData rectangle_path(const PdfRect& r);
// The box of all points (control points included); none for a path without points.
std::optional<PdfRect> control_box(const PathData& path);
// Tight bounds: curve extrema instead of control points.
std::optional<PdfRect> tight_bounds(const PathData& path);
// The rectangle when the path is exactly one axis-aligned rectangle (four corners, optionally
// back to the start, optionally closed); none otherwise.
std::optional<PdfRect> axis_aligned_rect(const PathData& path);
// The bounding box of `r` mapped by `m`.
PdfRect transform_rect(const PdfRect& r, const PdfMatrix& m);

}  // namespace tunsel::platform::pdf
