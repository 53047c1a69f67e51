// The geometry of a page: its visible box, its size and the transform into page space, and
// its trim and bleed boxes in page space.
//
// Page space: points × UserUnit, origin at the top-left corner of the page's visible box
// (MediaBox ∩ CropBox), x to the right, y downward, after the page's rotation.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/geometry/geometry.h"
#include "platform/pdf/document.h"

namespace tunsel {

struct SourceDocument;

// The A4 size used when a page has no usable MediaBox or no visible area, in points.
inline constexpr double kA4WidthPt = 595.275590551181;
inline constexpr double kA4HeightPt = 841.8897637795275;

// MediaBox ∩ CropBox in PDF user space, each box normalised (x0 ≤ x1, y0 ≤ y1); an A4
// MediaBox from the origin when the page has none, the MediaBox when it has no CropBox. An
// empty intersection keeps x1 ≥ x0 and y1 ≥ y0.
Rect visible_box(const platform::pdf::PageEntry& page);

struct PageGeometry {
  double width_pt = 0;  // visible box × UserUnit, after rotation
  double height_pt = 0;
  Affine page_transform;  // PDF user space → page space
};

PageGeometry page_geometry(const platform::pdf::PageEntry& page);
// The page size of page `index` (0-based), or none when out of range.
std::optional<PageGeometry> page_geometry_at(const SourceDocument& document, std::size_t index);

// Each box as x, y of its top-left corner, width and height, in page space.
struct TrimBleedBoxes {
  std::optional<Box> trim;   // the page's own TrimBox clipped to its MediaBox; none
  std::optional<Box> bleed;  // when absent, malformed or empty after clipping
  Box page;                  // 0, 0, width_pt, height_pt
};

// None when index ≥ page count.
std::optional<TrimBleedBoxes> read_trim_and_bleed_boxes(const SourceDocument& document,
                                                        std::size_t index);

}  // namespace tunsel
