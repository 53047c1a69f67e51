// Lengths and sizes as the window writes them in the user's length unit.
#pragma once

#include <string>

#include "tunsel-app/settings.h"

namespace tunsel::app {

// `points` in the unit with 1 decimal (mm, pt) or 2 (cm, in), trailing zeros and a trailing
// point removed; "-0" becomes "0".
std::string format_length_in_unit(LengthUnit unit, double points);

// "{width} × {height} {unit}", the unit by its settings code.
std::string format_size_in_unit(LengthUnit unit, double width_pt, double height_pt);

}  // namespace tunsel::app
