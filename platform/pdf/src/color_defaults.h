// The colour a newly selected colour space starts with (private to platform/pdf).
#pragma once

#include "platform/pdf/graphics_state.h"

namespace tunsel::platform::pdf::detail {

// Sets `color` to the initial colour of `color.space`: black for the device spaces (CMYK
// 0 0 0 1), full tint for Separation and DeviceN, zeros elsewhere; the component count follows
// the space. A Pattern space starts with no pattern (paints nothing).
void set_initial_color(ColorState& color);

}  // namespace tunsel::platform::pdf::detail
