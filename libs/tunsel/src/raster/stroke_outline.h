// Stroke expansion: the outline of a stroked path, handed to the coverage rasteriser.
//
// The stroke is expanded in the path's own space (so a non-uniform transform draws the PDF
// pen shape) by AGG's stroker, and the outline is mapped into tile pixels by the caller's
// transform and filled with the non-zero rule. The AGG buffers live in the outliner and are
// reused from stroke to stroke.
#pragma once

#include <memory>
#include <optional>

#include "platform/geometry/geometry.h"
#include "tunsel/display_list.h"

namespace tunsel {

class CoverageRasterizer;

class StrokeOutliner {
 public:
  StrokeOutliner();
  ~StrokeOutliner();
  StrokeOutliner(const StrokeOutliner&) = delete;
  StrokeOutliner& operator=(const StrokeOutliner&) = delete;

  // Adds the outline of `path` stroked with `style` but line width `width` (path units) to
  // `raster`, each outline point mapped through `m`. `tolerance` is the largest distance, in
  // path units, between curves or round joins and their chords.
  void add_stroke(CoverageRasterizer& raster, const Path& path, const StrokeStyle& style,
                  double width, const Affine& m, double tolerance);

  // The bounds of the same outline with every point mapped through `m`; none when the
  // stroke has no outline (a zero width, or nothing but zero-length butt-capped subpaths).
  std::optional<Rect> outline_bounds(const Path& path, const StrokeStyle& style, double width,
                                     const Affine& m, double tolerance);

 private:
  template <typename Sink>
  void outline_into(Sink& sink, const Path& path, const StrokeStyle& style, double width,
                    const Affine& m, double tolerance);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tunsel
