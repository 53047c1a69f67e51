// Flattening the page tree (private to platform/pdf).
#pragma once

#include <vector>

#include "platform/pdf/document.h"

namespace tunsel::platform::pdf::detail {

// The pages under the catalog's /Pages in document order, with inherited MediaBox, CropBox,
// Rotate and Resources and their own TrimBox, BleedBox and UserUnit. Walks with an explicit stack;
// a node that is its own ancestor (a cycle), nodes past the node budget and nodes deeper than the
// depth limit are skipped. A page or subtree listed more than once gives its pages once per
// listing. A page whose MediaBox or CropBox has a number past limits::kMaxPageCoordinate (or not
// finite) is listed with its `box_error` and no MediaBox or CropBox: no page size can be
// measured from it, and the other pages stay readable.
std::vector<PageEntry> flatten_page_tree(const Object& catalog);

// A rectangle of four numbers, or none.
std::optional<Rect> read_box(const Object& value);

}  // namespace tunsel::platform::pdf::detail
