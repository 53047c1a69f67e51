// Small deterministic images for the fill engine's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "tunsel-fill/pixel_view.h"

namespace tunsel::fill::testing {

// An image of ink samples with its Lab features, and views onto both.
struct TestImage {
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  std::uint32_t channels = 0;
  std::vector<std::uint8_t> ink;
  std::vector<std::uint8_t> features;

  PixelView ink_view() const { return {ink, channels, width, rows}; }
  PixelView features_view() const { return {features, 3, width, rows}; }
};

// Uniform noise in every channel, from a fixed seed.
std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed);

// Features of `ink` (process inks, then spots with made-up CMYK equivalents) without a
// profile.
TestImage with_features(std::uint32_t width, std::uint32_t rows, std::uint32_t channels,
                        std::vector<std::uint8_t> ink);

// A busy 5-ink texture: noisy gradients, a spot patch and diagonal bars.
TestImage busy_texture(std::uint32_t width, std::uint32_t rows, std::uint32_t seed);

}  // namespace tunsel::fill::testing
