/*
 * Tells whether an item covers a point by running the painter's own clip, shape and stencil steps
 * on a tiny tile and reading one byte of the result. The PointQuery supplies the transform, target
 * and scratch memory, and can serve many items in turn. Any non-zero coverage counts as a hit.
 */
#include "raster/point_coverage.h"

#include <variant>

#include "raster/clip_mask.h"
#include "raster/paint_image.h"
#include "raster/shape_coverage.h"

namespace tunsel {
namespace {

constexpr std::size_t kQueryByte =
    std::size_t{kPointQueryPixel} * kPointQuerySide + kPointQueryPixel;

// Scales by 1 / pixel_pt and moves `point` to the centre of the query pixel. For pixel_pt 0.5 and
// x = 10, k is 2 and the offset is centre - 20, so x lands on 20 + centre - 20 = centre.
Affine point_transform(Point point, double pixel_pt) {
  const double k = 1.0 / pixel_pt;
  const double centre = kPointQueryPixel + 0.5;
  return Affine{k, 0, 0, k, centre - k * point.x, centre - k * point.y};
}

}  // namespace

// target_ keeps pointers to this object's own members, so they hold only while the object stays in
// place.
PointQuery::PointQuery(const Affine& transform)
    : transform_(transform), scratch_(kPointQuerySide, 1) {
  target_.side = kPointQuerySide;
  target_.ink_count = 1;
  target_.coverage = CoverageSettings{};  // anti-aliased
  target_.groups = &no_groups_;
  target_.scratch = &scratch_;
}

PointQuery::PointQuery(Point point, double pixel_pt)
    : PointQuery(point_transform(point, pixel_pt)) {}

bool coverage_at_point(PointQuery& query, const DisplayList& list, const DisplayItem& item) {
  const Affine& transform = query.transform();
  if (item.clip) {
    const ClipMask clip = build_clip_mask(query.target(), list.clips, *item.clip, transform, false);
    if (clip.kind == ClipMask::Kind::Empty) return false;
    if (clip.kind == ClipMask::Kind::Partial && (*clip.mask)[kQueryByte] == 0) return false;
  }
  PaintScratch& scratch = query.scratch();
  std::vector<std::uint8_t> coverage = scratch.coverage_buffers.take();
  const PixelRect pixel{kPointQueryPixel, kPointQueryPixel, kPointQueryPixel + 1,
                        kPointQueryPixel + 1};
  shape_coverage_mask(scratch.raster, item.shape, transform, CoverageSettings{}, kPointQuerySide,
                      pixel, coverage.data());
  bool covered = coverage[kQueryByte] != 0;
  // A stencil can only narrow a hit, and only for an image rectangle; for other shapes the shape's
  // coverage decides.
  const StencilPaint* stencil = item.paint.stencil();
  if (covered && stencil != nullptr && stencil->mask &&
      std::holds_alternative<ImageRectShape>(item.shape)) {
    // Full coverage times the mask sample is the sample itself, picked as painting picks it.
    coverage[kQueryByte] = 255;
    map_image_samples(kPointQuerySide, coverage.data(), *stencil->mask, item.shape, transform,
                      pixel);
    covered = coverage[kQueryByte] != 0;
  }
  scratch.coverage_buffers.give(std::move(coverage));
  return covered;
}

}  // namespace tunsel
