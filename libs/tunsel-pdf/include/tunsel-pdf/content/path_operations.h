// An outline path written as path construction operations: m, l, c (a quadratic curve raised
// to the cubic through the same points) and h, every coordinate a single-precision real.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/content_operation_list.h"

namespace tunsel::pdf {

// The current point and the subpath start begin at (0, 0); a close returns to the start.
std::vector<ContentOperation> path_to_operations(const Path& path);
// The same operations appended to `out`.
void append_path_operations(ContentOperationList& out, const Path& path);
// How a rounded coordinate is written: as a decimal, or as a whole number of units of its last
// place (for a path drawn under a matrix that scales it back by that place).
enum class PlaceForm : std::uint8_t { Decimals, Units };

// As above with every coordinate taken relative to `origin` and rounded to `places` decimal
// places (0 to 9), so that it is written with no more digits than the output needs, and a
// curve whose control points lie on its chord, within half the last place and between its
// ends, written as the line it draws.
void append_path_operations(ContentOperationList& out, const Path& path, int places,
                            Point origin = {0, 0}, PlaceForm form = PlaceForm::Decimals);
// `p` rounded to `places` decimal places (0 to 9) as the writer above rounds; a coordinate too
// large to round stays as it is.
Point rounded_point(Point p, int places);

}  // namespace tunsel::pdf
