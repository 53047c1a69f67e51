// The engine's preconditions on its input views. A violation is a programming error of the
// caller: the program stops with the message.
#pragma once

#include "tunsel-fill/pixel_view.h"

namespace tunsel::fill {

// Both views have non-zero channels and channels × width × rows bytes, the same width and
// rows, and the features three channels.
void check_fill_views(const PixelView& ink, const PixelView& features);

}  // namespace tunsel::fill
