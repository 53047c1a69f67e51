/*
 * Splits a page's bleed into the part existing content can cover and the part to be generated, and
 * reports both for each edge. plan_bleed_page derives the target, the source and the enlarged page
 * boxes, and fill_bleed_edges later combines that plan with the generated images, if there are
 * any. Both keep edges in the order top, right, bottom, left of the unrotated page.
 */
#include "tunsel-pdf/bleed/page_plan.h"

#include <algorithm>
#include <cmath>

namespace tunsel::pdf {

namespace {

// Largest finite single-precision value, held as a double for the range check.
constexpr double kMaxFloat = 3.4028234663852886e38;

Rect union_of(const Rect& a, const Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Rect intersection_of(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Rect ordered(const Rect& r) {
  return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

bool usable_coordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxFloat; }

}  // namespace

EditResult<BleedPagePlan> plan_bleed_page(const platform::pdf::EditDocument& doc,
                                          std::uint64_t page, platform::pdf::ObjectId page_id,
                                          double bleed_pt, BleedMethod method) {
  auto boxes = read_page_boxes(doc, page_id);
  if (!boxes) return std::unexpected(boxes.error());
  BleedPagePlan plan;
  plan.page = page;
  plan.page_id = page_id;
  plan.boxes = *boxes;
  const Rect& trim = boxes->trim;
  // Boxes are in user units: 9 points at a user unit of 2 is 4.5.
  const double b = bleed_pt / boxes->user_unit;
  // A negative bleed can push opposite sides past each other: 0 to 10 with b = -6 gives 6 to 4,
  // which is reordered to 4 to 6.
  plan.target = ordered({trim.x0 - b, trim.y0 - b, trim.x1 + b, trim.y1 + b});
  for (double v : {plan.target.x0, plan.target.y0, plan.target.x1, plan.target.y1}) {
    if (!usable_coordinate(v)) {
      return edit_failure("invalid-option", "Requested bleed is too large for PDF coordinates.");
    }
  }
  if (method == BleedMethod::Auto) {
    // Auto reuses content out to the bleed box, or to the media box without one, but not past
    // target. With trim 10 to 110, media 5 to 115 and b = 9, target is 1 to 119 and source 5 to
    // 115, so each side reuses 5 and generates 4.
    const Rect frame = boxes->bleed ? intersection_of(*boxes->bleed, boxes->media) : boxes->media;
    plan.source = intersection_of(frame, plan.target);
  } else {
    plan.source = trim;
  }
  // Boxes only grow: a bleed box already larger than target is kept, and media and crop are
  // widened to contain the result.
  const Rect base = boxes->bleed ? *boxes->bleed : trim;
  plan.bleed_box = union_of(base, plan.target);
  plan.media_box = union_of(boxes->media, plan.bleed_box);
  plan.crop_box = union_of(boxes->crop, plan.bleed_box);
  const Rect& s = plan.source;
  const Rect& t = plan.target;
  // Written so that a NaN makes the page need generation.
  plan.needs_generation = !(s.y1 >= t.y1) || !(s.x1 >= t.x1) || !(s.y0 <= t.y0) || !(s.x0 <= t.x0);
  plan.changed = !boxes->bleed || *boxes->bleed != plan.bleed_box ||
                 boxes->media != plan.media_box || boxes->crop != plan.crop_box ||
                 plan.needs_generation;
  plan.reused = {s.y1 - trim.y1, s.x1 - trim.x1, trim.y0 - s.y0, trim.x0 - s.x0};
  plan.generated = {t.y1 - s.y1, t.x1 - s.x1, s.y0 - t.y0, s.x0 - t.x0};
  return plan;
}

std::array<BleedEdge, 4> fill_bleed_edges(const BleedPagePlan& plan, const BleedImages* images,
                                          BleedMethod method) {
  static constexpr const char* kNames[4] = {"top", "right", "bottom", "left"};
  const double unit = plan.boxes.user_unit;
  std::array<BleedEdge, 4> edges;
  for (std::size_t k = 0; k < 4; ++k) {
    const EdgeImage* image = images != nullptr && images->edges[k] ? &*images->edges[k] : nullptr;
    BleedEdge& edge = edges[k];
    // A negative distance is reported as 0. Four units at a user unit of 1 come to 1.41 mm.
    edge.reused_mm = std::max(plan.reused[k], 0.0) * unit * 25.4 / 72.0;
    edge.generated_mm = std::max(plan.generated[k], 0.0) * unit * 25.4 / 72.0;
    edge.code = image == nullptr                ? "hidden-content"
                : method == BleedMethod::Mirror ? "mirror-fallback"
                                                : "fill";
    edge.width_px = image != nullptr ? image->width : 0;
    edge.height_px = image != nullptr ? image->height : 0;
    // Page rotation is clockwise, so each 90 degrees moves the name one place on: at 90 the
    // unrotated top edge is called "right". Only the name follows the rotation; the array order
    // does not.
    edge.edge = kNames[(k + static_cast<std::size_t>(plan.boxes.rotate / 90)) % 4];
  }
  return edges;
}

}  // namespace tunsel::pdf
