#include <algorithm>
#include <cmath>

#include "inspect/object_record.h"
#include "platform/geometry/path_ops.h"
#include "tunsel/limits.h"

namespace tunsel::inspect {
namespace {

// Keeps the larger minimum and the smaller maximum; the maximum never falls below the
// minimum, so a box outside `by` shrinks to zero size at its edge.
void cut(Rect& box, const Rect& by) {
  box.x0 = std::max(box.x0, by.x0);
  box.y0 = std::max(box.y0, by.y0);
  box.x1 = std::max(std::min(box.x1, by.x1), box.x0);
  box.y1 = std::max(std::min(box.y1, by.y1), box.y0);
}

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// The stroke's outline bounds mapped to the page, or the path's when the pen has no width.
std::optional<Rect> stroke_box(const StrokeShape& stroke, StrokeOutliner& outliner) {
  if (!stroke.path) return std::nullopt;
  const Affine& m = stroke.transform;
  const double det = m.a * m.d - m.b * m.c;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  if (stroke.path->verbs.size() > limits::kMaxInspectStrokeElements) return std::nullopt;
  // The outline is bounded in the path's own space, then the box is mapped to the page.
  std::optional<Rect> bounds;
  if (stroke.stroke.width > 0) {
    const double tolerance = 0.01 / std::sqrt(std::fabs(det));
    bounds = outliner.outline_bounds(*stroke.path, stroke.stroke, stroke.stroke.width, Affine{},
                                     tolerance);
  } else {
    bounds = tight_bounds(*stroke.path);
  }
  if (!bounds) return std::nullopt;
  return transform_rect(*bounds, m);
}

}  // namespace

Box item_box(const DisplayItem& item, const ClipTable& clips, double page_width, double page_height,
             StrokeOutliner& outliner) {
  Rect box = item.bbox;
  if (const auto* stroke = std::get_if<StrokeShape>(&item.shape)) {
    if (auto outline = stroke_box(*stroke, outliner); outline && finite(*outline)) {
      Rect tight = *outline;
      cut(tight, item.bbox);
      if (finite(tight)) box = tight;
    }
  }
  cut(box, Rect{0, 0, page_width, page_height});
  // The chain is walked at most once per entry: parents are set before their children.
  std::optional<std::uint32_t> clip = item.clip;
  for (std::size_t steps = 0; clip && *clip < clips.size() && steps < clips.size(); ++steps) {
    cut(box, clips[*clip].bbox);
    clip = clips[*clip].parent;
  }
  if (std::isnan(box.x0) || std::isnan(box.y0) || std::isnan(box.x1) || std::isnan(box.y1)) {
    return {};
  }
  return box_of(box);
}

}  // namespace tunsel::inspect
