/*
 * Lists the display items found near a page point, topmost first, with a group's record ahead of
 * those of its children. inspect_point_objects checks the point and sets up a Probe, and
 * collect_point_hits recurses through the display list with it. A cheap box test comes before the
 * coverage query, so most of the work is spent on items close to the point.
 */
#include <cmath>
#include <span>

#include "inspect/object_record.h"
#include "raster/point_coverage.h"
#include "tunsel/inspect.h"

namespace tunsel {
namespace {

// State of one inspection, shared by all levels of the recursion. It refers to the page and the
// result vector, so both must outlive it.
struct Probe {
  const RecordedPage& page;
  double x;
  double y;
  double r;
  PointQuery query;
  StrokeOutliner outliner;
  std::vector<InspectObject>& out;
};

// Edges that just touch count as meeting. A box with a NaN edge meets nothing, as its comparison
// is false.
bool box_meets_probe(const Rect& box, const Probe& probe) {
  return box.x0 <= probe.x + probe.r && probe.x - probe.r <= box.x1 &&
         box.y0 <= probe.y + probe.r && probe.y - probe.r <= box.y1;
}

// Walks `items` from the topmost down, appending the records of the items hit; a group's
// record goes before its children's and is taken back when none of them is hit. Answers
// whether anything in `items` was hit.
bool collect_point_hits(Probe& probe, std::span<const DisplayItem> items, std::uint64_t depth) {
  bool any = false;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const DisplayItem& item = *it;
    if (!box_meets_probe(item.bbox, probe)) continue;
    if (const GroupPaint* group = item.paint.group()) {
      // Children that were not hit have already taken back their own records, so cutting to this
      // size removes just the group's.
      const std::size_t mark = probe.out.size();
      probe.out.push_back(
          inspect::object_record(item, probe.page, probe.x, probe.y, depth, probe.outliner));
      if (collect_point_hits(probe, group->items, depth + 1)) {
        any = true;
      } else {
        probe.out.resize(mark);
      }
      continue;
    }
    if (!coverage_at_point(probe.query, probe.page.display_list, item)) continue;
    probe.out.push_back(
        inspect::object_record(item, probe.page, probe.x, probe.y, depth, probe.outliner));
    any = true;
  }
  return any;
}

}  // namespace

std::string_view object_kind_text(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Fill: return "fill";
    case ObjectKind::Glyph: return "glyph";
    case ObjectKind::Stroke: return "stroke";
    case ObjectKind::Image: return "image";
    case ObjectKind::ImageMask: return "image-mask";
    case ObjectKind::Shading: return "shading";
    case ObjectKind::Pattern: return "pattern";
    case ObjectKind::Group: return "group";
  }
  return "fill";
}

std::vector<InspectObject> inspect_point_objects(const RecordedPage& page, double x, double y,
                                                 double radius) {
  std::vector<InspectObject> out;
  // This has to come first: a NaN coordinate would pass the page bounds test below, where each
  // comparison with it is false.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius)) return out;
  if (x < 0 || y < 0 || x > page.width_pt || y > page.height_pt) return out;
  // Small and negative radii are raised to the minimum. The box test reaches r to each side of the
  // point, while the query is given 2 * r.
  const double r = radius < kMinInspectRadius ? kMinInspectRadius : radius;
  Probe probe{page, x, y, r, PointQuery(Point{x, y}, 2 * r), StrokeOutliner(), out};
  collect_point_hits(probe, page.display_list.items, 0);
  return out;
}

std::vector<InspectObject> inspect_at_point(const RecordedPage& page, double x, double y) {
  return inspect_point_objects(page, x, y, kDefaultInspectRadius);
}

}  // namespace tunsel
