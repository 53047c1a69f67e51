// RGB to CMYK through the output profile, sampled into a 33 × 33 × 33 table, or the simple
// formula when there is no table.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "tunsel/ink/icc_profile.h"

namespace tunsel {

inline constexpr std::size_t kRgbGridSize = 33;
inline constexpr std::size_t kRgbGridPoints = kRgbGridSize * kRgbGridSize * kRgbGridSize;

using CmykTable = std::vector<std::array<float, 4>>;

// Entry (i, j, k) at i × 1089 + j × 33 + k holds the CMYK of RGB (i/32, j/32, k/32): red
// slowest, blue fastest. No table: the simple formula. Immutable, shared by converters.
struct RgbTransform {
  std::optional<CmykTable> table;
};

using SharedRgbTransform = std::shared_ptr<const RgbTransform>;

// C, M, Y, K of an RGB triple (each 0..1) by tetrahedral interpolation in the table, or by
// the simple formula K = 1 − max(R, G, B), C = (1 − R − K) / (1 − K), ...
std::array<float, 4> convert_rgb_to_cmyk(const RgbTransform& transform,
                                         const std::array<float, 3>& rgb);

// Samples source RGB profile → output CMYK profile into the table (relative colorimetric,
// else perceptual), through linear sRGB with the optional black-point lift. Nothing when the
// colour engine cannot build the transforms.
std::optional<CmykTable> build_cmyk_transform(const IccProfile* source, const IccProfile& output,
                                              bool black_point_compensation);

// sRGB-encoded values to linear light.
std::array<float, 3> srgb_to_linear(const std::array<float, 3>& v);

}  // namespace tunsel
