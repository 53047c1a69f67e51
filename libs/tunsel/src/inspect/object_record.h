// The record of one inspected item: its kind, its box cut to the page and its clips, its inks
// at the probe point and the rest of what the inspector lists.
#pragma once

#include "raster/stroke_outline.h"
#include "tunsel/inspect.h"

namespace tunsel::inspect {

ObjectKind item_kind(const DisplayItem& item);

// The item's recorded box; for a stroke, tightened to its outline (flattened to 0.01 pt on
// the page) unless the path is longer than limits::kMaxInspectStrokeElements. Then cut to the
// page (0, 0, width, height) and to the box of every clip of its chain, innermost first, never
// reversed. All zeros when a coordinate is not a number.
Box item_box(const DisplayItem& item, const ClipTable& clips, double page_width, double page_height,
             StrokeOutliner& outliner);

// The inks of the item at page point (x, y), colorants beyond `colorant_count` dropped.
std::vector<InspectInk> item_inks(const DisplayItem& item, double x, double y,
                                  std::size_t colorant_count);

// The whole record of an item found at (x, y), at `depth`.
InspectObject object_record(const DisplayItem& item, const RecordedPage& page, double x, double y,
                            std::uint64_t depth, StrokeOutliner& outliner);

}  // namespace tunsel::inspect
