/*
 * Turns a blend mode into its PDF name by using the enum value as a table index, so the table must
 * keep the enum's order.
 */
#include "platform/pdf/blend_mode_names.h"

#include <cstdint>

namespace tunsel::platform::pdf {

std::string_view blend_mode_name(BlendMode mode) {
  static constexpr std::string_view names[] = {
      "Normal",     "Multiply",   "Screen",    "Overlay",   "Darken",     "Lighten",
      "ColorDodge", "ColorBurn",  "HardLight", "SoftLight", "Difference", "Exclusion",
      "Hue",        "Saturation", "Color",     "Luminosity"};
  const auto i = static_cast<std::uint8_t>(mode);
  // A value past 15 reads as Normal.
  return i < std::size(names) ? names[i] : names[0];
}

}  // namespace tunsel::platform::pdf
