// Reading colour-space and function objects of a PDF into the ink model's descriptions.
#pragma once

#include "platform/pdf/object.h"
#include "tunsel/function.h"
#include "tunsel/ink/color_space.h"

namespace tunsel::record {

// The description of a colour-space object (a name or an array); null when the object is not
// a colour space we can describe (unknown family, broken structure, nesting past
// limits::kMaxColorSpaceDepth). Streams (ICC profiles, lookup tables, sampled functions) are
// read whole under the caps of tunsel/limits.h.
SharedColorSpace read_color_space(const platform::pdf::Object& space);

// A function object (dictionary or stream of types 0, 2, 3, 4); null when it cannot be read
// or fails validation.
SharedFunction read_function(const platform::pdf::Object& function);

}  // namespace tunsel::record
