// Our own CIE maths for the calibrated spaces: CalRGB and Lab colours to sRGB (0..1).
//
// Colours are adapted from the space's white point to D65 with the Bradford transform, so
// the space's white becomes sRGB white, then encoded with the sRGB curve and clamped.
#pragma once

#include <array>
#include <span>

#include "tunsel/ink/color_space.h"

namespace tunsel::cie {

// XYZ relative to `white` → encoded sRGB, each clamped to 0..1.
std::array<float, 3> xyz_to_srgb(const std::array<double, 3>& xyz,
                                 const std::array<float, 3>& white);

// L 0..100, a and b clamped to the space's ranges.
std::array<float, 3> lab_to_srgb(std::span<const float> lab, const CalibrationParams& cal);

// A, B, C clamped to 0..1, raised to the gammas, through the matrix.
std::array<float, 3> calrgb_to_srgb(std::span<const float> abc, const CalibrationParams& cal);

}  // namespace tunsel::cie
