// How a paint combines with what lies beneath it: the blend mode and the kind of soft mask.
// The reader sets them from the graphics state and the recorded page keeps them as they are,
// so the core names these same enums.
#pragma once

#include <cstdint>

namespace tunsel::platform::pdf {

// The ExtGState BM, numbered in the order of the PDF standard; Compatible and unknown names
// read as Normal.
enum class BlendMode : std::uint8_t {
  Normal = 0,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
};

// The SMask dictionary's S: the group's luminosity or its alpha becomes the mask.
enum class SoftMaskKind : std::uint8_t { Luminosity = 0, Alpha = 1 };

}  // namespace tunsel::platform::pdf
