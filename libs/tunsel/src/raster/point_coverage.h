// Whether one display item paints at a point of the page, by the same clip and shape coverage
// as rendering: the object inspector asks it for every leaf whose box holds the point.
//
// A query works on a 16 × 16 one-ink tile under a query transform that puts the point on the
// centre (8.5, 8.5) of pixel (8, 8); the transform's scale sets how large that pixel is on the
// page. Only that pixel is rasterised.
#pragma once

#include <vector>

#include "platform/geometry/geometry.h"
#include "raster/paint_records.h"
#include "raster/paint_scratch.h"
#include "tunsel/display_list.h"

namespace tunsel {

// The tile side of a query and the pixel it looks at.
inline constexpr std::uint32_t kPointQuerySide = 16;
inline constexpr std::uint32_t kPointQueryPixel = 8;

// The query renderer: the scratch of a one-ink tile renderer of side 16 (its coverage pool,
// rasteriser and clip buffers) and the query transform. Kept for a whole query, by one
// thread; it cannot be copied, its target points into it.
class PointQuery {
 public:
  // The query of page point `point` (page space) with a query pixel `pixel_pt` points wide.
  PointQuery(Point point, double pixel_pt);
  // A query under a transform of the caller's (page space → query tile pixels).
  explicit PointQuery(const Affine& transform);
  PointQuery(const PointQuery&) = delete;
  PointQuery& operator=(const PointQuery&) = delete;

  const Affine& transform() const { return transform_; }
  PaintScratch& scratch() { return scratch_; }
  const PaintTarget& target() const { return target_; }

 private:
  Affine transform_;
  PaintScratch scratch_;
  std::vector<GroupBuffer> no_groups_;
  PaintTarget target_;
};

// True when the leaf `item` of `list` paints at the query pixel: its clip (built without the
// cache) does not exclude the pixel, its shape covers some of it, and for a stencil mask over
// an image rectangle the mask sample under the pixel centre is not 0. Soft masks, opacity,
// overprint and colour play no part. Changes only the query's coverage pool and scratch.
bool coverage_at_point(PointQuery& query, const DisplayList& list, const DisplayItem& item);

}  // namespace tunsel
