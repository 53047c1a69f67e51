// The one number-to-text rule of the imposition panel: the shortest decimal text that reads back
// as the same number, with a point and never an exponent; whole values without a fraction
// (320, 2.5, 88.9). Fields, request spacings and preset names all use it.
#pragma once

#include <string>

namespace tunsel::app {

std::string imposition_number_text(double value);

}  // namespace tunsel::app
