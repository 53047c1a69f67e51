// Slow, obvious references for the rasteriser tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry/geometry.h"

namespace tunsel::testing {

using Polygon = std::vector<Point>;

// Signed area of every pixel of a side × side grid covered by the polygons (each clipped to
// the pixel square, areas summed with their orientation), turned into bytes by the non-zero
// rule: truncate(min(|area|, 1) × 255 + 0.5).
std::vector<std::uint8_t> exact_area_mask(const std::vector<Polygon>& polygons, int side);

// A rectangle of width `width` around the segment p0–p1 (butt ends).
Polygon segment_rectangle(Point p0, Point p1, double width);

// The dashes of the segment p0–p1 for a dash array and offset, each as a rectangle.
std::vector<Polygon> dashed_segment(Point p0, Point p1, double width,
                                    const std::vector<double>& dashes, double offset);

// A cubic Bézier curve cut into `n` chords (without its start point).
void append_cubic(Polygon& out, Point p0, Point p1, Point p2, Point p3, int n);

}  // namespace tunsel::testing
