// Lengths and sizes as the window writes them in the user's length unit.
#pragma once

#include <string>

#include "tunsel-app/settings.h"
#include "tunsel-app/ui_text.h"
#include "tunsel/page_geometry.h"

namespace tunsel::app {

// `points` in the unit with 1 decimal (mm, pt) or 2 (cm, in), trailing zeros and a trailing
// point removed; "-0" becomes "0".
std::string format_length_in_unit(LengthUnit unit, double points);

// "{width} × {height} {unit}", the unit by its settings code.
std::string format_size_in_unit(LengthUnit unit, double width_pt, double height_pt);

// The page's size caption: the trim size (the page's when it has no trim box), then either
// "+ {margin} {unit} bleed" when the trim box sits evenly inside the bleed box (or the page)
// or "· bleed {size}" when it does not, then " · page {size}" when the page is larger still.
// Boxes compare within 0.05 pt; even means the margins differ by at most 0.1 pt.
std::string page_bleed_labels(const TrimBleedBoxes& boxes, LengthUnit unit, Language language);

}  // namespace tunsel::app
