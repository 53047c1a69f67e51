#include "tunsel-pdf/content/path_operations.h"

#include <initializer_list>

namespace tunsel::pdf {
namespace {

void operation(ContentOperationList& out, const char* op, std::initializer_list<Point> points) {
  for (const Point p : points) {
    out.add_real(static_cast<float>(p.x));
    out.add_real(static_cast<float>(p.y));
  }
  out.finish_operation(op);
}

}  // namespace

void append_path_operations(ContentOperationList& out, const Path& path) {
  constexpr double kTwoThirds = 0.6666666666666666;
  Point current{0, 0};
  Point start{0, 0};
  std::size_t next = 0;
  for (const PathVerb verb : path.verbs) {
    switch (verb) {
      case PathVerb::MoveTo:
        current = start = path.points[next++];
        operation(out, "m", {current});
        break;
      case PathVerb::LineTo:
        current = path.points[next++];
        operation(out, "l", {current});
        break;
      case PathVerb::QuadTo: {
        const Point q = path.points[next];
        const Point p = path.points[next + 1];
        next += 2;
        const Point c1{current.x + kTwoThirds * (q.x - current.x),
                       current.y + kTwoThirds * (q.y - current.y)};
        const Point c2{p.x + kTwoThirds * (q.x - p.x), p.y + kTwoThirds * (q.y - p.y)};
        operation(out, "c", {c1, c2, p});
        current = p;
        break;
      }
      case PathVerb::CubicTo:
        operation(out, "c", {path.points[next], path.points[next + 1], path.points[next + 2]});
        current = path.points[next + 2];
        next += 3;
        break;
      case PathVerb::Close:
        out.finish_operation("h");
        current = start;
        break;
    }
  }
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
