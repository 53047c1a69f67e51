// The geometry of one bleed page, worked out before anything is rendered or written: the
// trim, the target (the trim grown by the bleed), the source area whose artwork stays, the
// new boxes and the reused and generated depth of each edge. Edges in page space are 0 top
// (largest y), 1 right, 2 bottom, 3 left.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/bleed/bleed_records.h"
#include "tunsel-pdf/bleed/edge_images.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

struct BleedPagePlan {
  std::uint64_t page = 0;  // from 1
  platform::pdf::ObjectId page_id;
  PageBoxes boxes;
  Rect target;
  Rect source;
  Rect bleed_box;
  Rect media_box;
  Rect crop_box;
  std::array<double, 4> reused{};     // trim to source, page units, top right bottom left
  std::array<double, 4> generated{};  // source to target
  bool needs_generation = false;
  bool changed = false;
};

// Errors: those of read_page_boxes, and "invalid-option" "Requested bleed is too large for
// PDF coordinates." when the target leaves the range of 32-bit floats.
EditResult<BleedPagePlan> plan_bleed_page(const platform::pdf::EditDocument& doc,
                                          std::uint64_t page, platform::pdf::ObjectId page_id,
                                          double bleed_pt, BleedMethod method);

// The four edge records of a page in page-space order, each under the name of the side it is
// shown on after Rotate. `images` is null when nothing was rendered.
std::array<BleedEdge, 4> fill_bleed_edges(const BleedPagePlan& plan, const BleedImages* images,
                                          BleedMethod method);

}  // namespace tunsel::pdf
