#include "tunsel-pdf/content/path_operations.h"

#include <initializer_list>

namespace tunsel::pdf {
namespace {

void append_point(std::vector<ContentObject>& operands, Point p) {
  operands.push_back(content_real(static_cast<float>(p.x)));
  operands.push_back(content_real(static_cast<float>(p.y)));
}

ContentOperation operation(const char* op, std::initializer_list<Point> points) {
  ContentOperation out{op, {}};
  out.operands.reserve(points.size() * 2);
  for (const Point p : points) append_point(out.operands, p);
  return out;
}

}  // namespace

std::vector<ContentOperation> path_to_operations(const Path& path) {
  constexpr double kTwoThirds = 0.6666666666666666;
  std::vector<ContentOperation> out;
  out.reserve(path.verbs.size());
  Point current{0, 0};
  Point start{0, 0};
  std::size_t next = 0;
  for (const PathVerb verb : path.verbs) {
    switch (verb) {
      case PathVerb::MoveTo:
        current = start = path.points[next++];
        out.push_back(operation("m", {current}));
        break;
      case PathVerb::LineTo:
        current = path.points[next++];
        out.push_back(operation("l", {current}));
        break;
      case PathVerb::QuadTo: {
        const Point q = path.points[next];
        const Point p = path.points[next + 1];
        next += 2;
        const Point c1{current.x + kTwoThirds * (q.x - current.x),
                       current.y + kTwoThirds * (q.y - current.y)};
        const Point c2{p.x + kTwoThirds * (q.x - p.x), p.y + kTwoThirds * (q.y - p.y)};
        out.push_back(operation("c", {c1, c2, p}));
        current = p;
        break;
      }
      case PathVerb::CubicTo:
        out.push_back(
            operation("c", {path.points[next], path.points[next + 1], path.points[next + 2]}));
        current = path.points[next + 2];
        next += 3;
        break;
      case PathVerb::Close:
        out.push_back(ContentOperation{"h", {}});
        current = start;
        break;
    }
  }
  return out;
}

}  // namespace tunsel::pdf
