// The area a page covers when it only places images and forms, for the writers that fit a
// source page's artwork rather than its boxes.
#pragma once

#include <optional>

#include "platform/geometry/geometry.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"

namespace tunsel::pdf {

// The union of the images and form BBoxes page `page` places, in its default user space
// (x0, y0 the smallest coordinates), walked from the identity with the page's inherited
// Resources (none: an empty dictionary). Nothing when the page paints anything else (paths,
// text, shadings, inline images), places nothing of positive width and height, or its page
// object or content cannot be read.
std::optional<Rect> placed_content_bounds(const platform::pdf::EditDocument& doc,
                                          platform::pdf::ObjectId page);

}  // namespace tunsel::pdf
