// The PDF names of the blend modes, as the ExtGState BM entry spells them.
#pragma once

#include <string_view>

#include "platform/pdf/paint_modes.h"

namespace tunsel::platform::pdf {

// "Normal", "Multiply", ... "Luminosity"; "Normal" for a value past the table.
std::string_view blend_mode_name(BlendMode mode);

}  // namespace tunsel::platform::pdf
