// An outline path written as path construction operations: m, l, c (a quadratic curve raised
// to the cubic through the same points) and h, every coordinate a single-precision real.
#pragma once

#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/content_operation_list.h"

namespace tunsel::pdf {

// The current point and the subpath start begin at (0, 0); a close returns to the start.
std::vector<ContentOperation> path_to_operations(const Path& path);
// The same operations appended to `out`.
void append_path_operations(ContentOperationList& out, const Path& path);

}  // namespace tunsel::pdf
