// The reader's descriptions of colour spaces and functions built into the ink model's.
#pragma once

#include "platform/pdf/color_space.h"
#include "platform/pdf/function.h"
#include "tunsel/function.h"
#include "tunsel/ink/color_space.h"

namespace tunsel::record {

// The ink model's space for a description, every function in it built; a tint transform
// that fails validation becomes null, as an unreadable one is.
SharedColorSpace color_space_from_description(
    const platform::pdf::ColorSpaceDescription& description);

// The function a description gives (a stitching function with every function it stitches);
// null when it fails validation.
SharedFunction function_from_description(const platform::pdf::FunctionDescription& description);

}  // namespace tunsel::record
