// Where content paints when it only places images and forms: the union of the placed images
// (the unit square under the current matrix) and of the placed forms' BBoxes, in the space of
// the matrix the walk starts from. Any other painting (paths, text, shadings, inline images)
// makes the extent unknown. The walk only reads the document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry/geometry.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/content/content_object.h"

namespace tunsel::pdf {

struct ContentExtent {
  std::optional<double> min_x;
  std::optional<double> min_y;
  std::optional<double> max_x;
  std::optional<double> max_y;
  // Set by painting that the extent does not follow; the walk goes on regardless.
  bool paints_other_content = false;

  // Widens the extent to take in (x, y); a point with a coordinate that is not finite is
  // ignored.
  void add_point(double x, double y);
};

// Walks `operations` drawn with `resources` (a resources dictionary; null for none) under
// `matrix`, which ends in the state the content leaves it in. `depth` counts the forms without
// a usable BBox around this content (0 for a page): such forms are entered only below
// limits::kMaxExtentFormDepth. Past limits::kMaxExtentFormsWalked forms entered by one walk
// the extent is marked unknown (paints_other_content) rather than measured in part.
void walk_content_extent(std::span<const ContentOperation> operations,
                         const platform::pdf::Object& resources, Affine& matrix,
                         std::uint32_t depth, ContentExtent& extent);

// The extent as a rectangle (x0, y0 the smallest coordinates), only when nothing else was
// painted, all four bounds are set and it is wider and higher than 0.
std::optional<Rect> extent_rect(const ContentExtent& extent);

}  // namespace tunsel::pdf
