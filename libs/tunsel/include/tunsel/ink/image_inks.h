// Image samples → ink samples, once per image at recording.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tunsel/display_list.h"
#include "tunsel/ink/color_converter.h"

namespace tunsel {

// Converts 8-bit samples (`components` bytes per pixel, rows in order; whole pixels only,
// trailing bytes ignored) into the ink samples of the converter's ColorantSet: f bytes per
// pixel, f the set's bytes_per_pixel(). `ranges` are the (min, max) of each component as
// images decode them (missing ones are 0..1); `indexed` marks palette indices, which are
// not scaled. Returns nothing when the space paints nothing.
//
// DeviceCMYK and fully named DeviceN samples are moved through unchanged: no copy, no
// conversion, the ranges not applied.
std::optional<ImageInks> image_samples_to_inks(const ColorConverter& converter,
                                               std::vector<std::uint8_t> samples,
                                               std::uint32_t components,
                                               std::span<const std::pair<float, float>> ranges,
                                               bool indexed);

}  // namespace tunsel
