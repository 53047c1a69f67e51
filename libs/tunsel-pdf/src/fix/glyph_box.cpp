/*
 * Picks a box for a Type 3 glyph, scanning its content only when the font's own box has no area.
 * The scan follows the matrix through `q`, `Q` and `cm` and gathers path points in one extent. It
 * ends early with the box of a usable `d1`, or with kUnbounded at a drawing operation whose extent
 * is not followed.
 */
#include "fix/glyph_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tunsel-pdf/content/content_tokenizer.h"

namespace tunsel::pdf::fix {
namespace {

// A box that clips nothing a glyph can paint: for procedures whose extent is not followed
// (forms, images, shadings drawn inside them).
constexpr Rect kUnbounded{-1.0e7, -1.0e7, 1.0e7, 1.0e7};

// Rejects the all-zero FontBBox as well as boxes with infinite or NaN edges.
bool has_area(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) &&
         r.x1 > r.x0 && r.y1 > r.y0;
}

// PDF rectangles may give any two opposite corners, so {10, 10, 0, 0} becomes {0, 0, 10, 10}.
Rect upright(double x0, double y0, double x1, double y1) {
  return Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

Rect glyph_box(const Rect& font_bbox, std::string_view content) {
  const Rect font = upright(font_bbox.x0, font_bbox.y0, font_bbox.x1, font_bbox.y1);
  if (has_area(font)) return font;
  auto parsed = parse_content_operations(content);
  if (!parsed) return kUnbounded;
  const ContentOperationList& ops = *parsed;
  std::vector<Affine> saved;
  Affine m;
  // Starts at 1, PDF's default line width, and only grows, so the widest `w` in the procedure sets
  // the margin.
  double width = 1;
  std::optional<Rect> extent;
  const auto add = [&](double x, double y) {
    const Point p = m.apply(Point{x, y});
    if (!extent) {
      extent = Rect{p.x, p.y, p.x, p.y};
    } else {
      extent = Rect{std::min(extent->x0, p.x), std::min(extent->y0, p.y), std::max(extent->x1, p.x),
                    std::max(extent->y1, p.y)};
    }
  };
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::string_view op = ops.op(i);
    const auto operands = ops.operands(i);
    std::vector<double> v;
    // An operand that is not a number counts as 0, which keeps the later ones at their positions.
    for (const Operand& operand : operands) v.push_back(ops.number(operand).value_or(0));
    if (op == "d1" && v.size() == 6) {
      const Rect box = upright(v[2], v[3], v[4], v[5]);
      if (has_area(box)) return box;
    } else if (op == "q") {
      saved.push_back(m);
    } else if (op == "Q") {
      if (!saved.empty()) {
        m = saved.back();
        saved.pop_back();
      }
    } else if (op == "cm" && v.size() == 6) {
      m = compose(Affine{v[0], v[1], v[2], v[3], v[4], v[5]}, m);
    } else if (op == "w" && v.size() == 1) {
      width = std::max(width, std::abs(v[0]));
    } else if (op == "re" && v.size() == 4) {
      // All four corners are needed: under a rotating matrix two opposite ones would not bound the
      // rectangle.
      add(v[0], v[1]);
      add(v[0] + v[2], v[1] + v[3]);
      add(v[0], v[1] + v[3]);
      add(v[0] + v[2], v[1]);
    } else if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y") {
      // Control points are added like end points. A Bézier curve stays inside the hull of its
      // points, so the extent covers it without tracing the curve.
      for (std::size_t k = 0; k + 1 < v.size(); k += 2) add(v[k], v[k + 1]);
    } else if (op == "Do" || op == "BI" || op == "sh") {
      return kUnbounded;
    }
  }
  if (!extent) return kUnbounded;
  // Strokes reach out by half their width, and miters further: a generous margin.
  const double margin = width * 5 + 1;
  // With a width of 2 the margin is 11, so points from 0 to 100 give -11 to 111. A flat line also
  // gains an area this way.
  const Rect grown{extent->x0 - margin, extent->y0 - margin, extent->x1 + margin,
                   extent->y1 + margin};
  return has_area(grown) ? grown : kUnbounded;
}

}  // namespace tunsel::pdf::fix
