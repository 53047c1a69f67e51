// A box as the reports and files write it: one object of its corner and its size.
#pragma once

#include "platform/json/json.h"

namespace tunsel::platform::json {

// {"x", "y", "width", "height"}, in that order.
Json box_object(double x, double y, double width, double height);

// A box in millimetres with the keys of the sticker request and manifest, in their order:
// {"heightMm", "widthMm", "xMm", "yMm"}.
Json mm_box_object(double x, double y, double width, double height);

}  // namespace tunsel::platform::json
