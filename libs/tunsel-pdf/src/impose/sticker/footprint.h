// What one copy of a sticker design occupies: its cut box and bleed box around the design, the
// footprint that holds both, the orientations a design may take, and how the single-cut-rows
// mode ranks two orientations.
#pragma once

#include <compare>
#include <cstdint>
#include <span>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::pdf::impose {

// One design in one orientation, in mm. The design's corner lies at the design offset from the
// footprint's corner; the footprint is at least 1 mm each way.
struct PartFootprint {
  double placed_height = 0;  // the design's extent in y in this orientation
  double design_offset_x = 0;
  double design_offset_y = 0;
  double length = 0;  // extent in y
  double width = 0;   // extent in x
  double placed_width = 0;
  std::uint16_t rotation = 0;  // 0 or 90
};

// The cut box and the bleed box of a design placed as [0, a] × [0, b] (a across, b along). A
// circle's boxes are the squares around its cut and bleed circles; a ready sheet's are the
// design; a negative cut offset insets the cut box, keeping at least 1 mm of the design.
struct DesignBoxes {
  Rect cut;
  Rect bleed;
};
DesignBoxes design_boxes(const StickerItem& item, double a, double b);

// The footprint of the design placed a wide and b long with `rotation`: rotation 0 takes
// a = width, b = height; rotation 90 the other way.
PartFootprint part_footprint(const StickerItem& item, double a, double b, std::uint16_t rotation);

// Rotation 0, then rotation 90 when the design is not a circle and its sides differ by more
// than the packing's tolerance. Returns the number written (1 or 2).
std::size_t part_orientations(const StickerItem& item, std::span<PartFootprint, 2> out);

// Copies of a footprint `width` wide side by side on media `media_width` with `spacing`
// between them: at least 1, the largest count when the quotient passes 64 bits.
std::uint64_t copies_per_row(double width, double media_width, double spacing);

// Which of two footprints lays `quantity` copies in single-cut rows on the shorter length of
// roll (less: `a` is better); then the smaller placed height, then the smaller placed width.
std::weak_ordering compare_row_orientations(std::uint64_t quantity, double media_width,
                                            double spacing, const PartFootprint& a,
                                            const PartFootprint& b);

}  // namespace tunsel::pdf::impose
