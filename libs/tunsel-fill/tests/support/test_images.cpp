/*
 * Builds repeatable test images: a seeded generator supplies grain, the texture mixes it into five
 * inks, and the Lab features are then computed from the finished ink without a profile.
 */
#include "support/test_images.h"

#include <cstdlib>

#include "tunsel-fill/fill_features.h"
#include "tunsel/colorant.h"

namespace tunsel::fill::testing {

std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> out(bytes);
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  for (auto& v : out) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the top byte because the low bits of a power-of-two congruential generator repeat
    // after short periods.
    v = static_cast<std::uint8_t>(state >> 56);
  }
  return out;
}

TestImage with_features(std::uint32_t width, std::uint32_t rows, std::uint32_t channels,
                        std::vector<std::uint8_t> ink) {
  std::vector<Colorant> colorants = ColorantTable().colorants();
  // With four channels or fewer no spot is added. The first equivalent is 0.4 cyan, and cyan stays
  // within 1 up to c = 10.
  for (std::uint32_t c = 4; c < channels; ++c) {
    colorants.push_back({"Spot " + std::to_string(c), {0.1f * c, 0.7f, 0.2f, 0.05f}, true});
  }
  auto transform = prepare_feature_transform(colorants, nullptr);
  if (!transform) std::abort();
  // Must run before the return, which moves `ink` away.
  auto features = compute_fill_features(*transform, width, rows, ink);
  if (!features) std::abort();
  return TestImage{width, rows, channels, std::move(ink), std::move(*features)};
}

TestImage busy_texture(std::uint32_t width, std::uint32_t rows, std::uint32_t seed) {
  constexpr std::uint32_t kChannels = 5;
  std::vector<std::uint8_t> grain = noise(std::size_t{width} * rows * kChannels, seed);
  std::vector<std::uint8_t> ink(grain.size());
  for (std::uint32_t y = 0; y < rows; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = ink.data() + (std::size_t{y} * width + x) * kChannels;
      const std::uint8_t* g = grain.data() + (std::size_t{y} * width + x) * kChannels;
      // The ramp stays below 255, but up to 31 of grain can carry it past, where it wraps to near
      // 0.
      p[0] = static_cast<std::uint8_t>((x * 255 / (width + 1) + g[0] / 8) & 0xFF);
      p[1] = static_cast<std::uint8_t>((y * 7 + g[1] / 6) & 0xFF);
      p[2] = static_cast<std::uint8_t>(g[2] / 2);
      // A bar is 9 columns wide, repeats every 36 and shifts two columns left per row.
      p[3] = ((x + 2 * y) / 9) % 4 == 0 ? 230 : g[3] / 16;                       // diagonal bars
      p[4] = (x / 23) % 3 == 1 ? static_cast<std::uint8_t>(160 + g[4] / 4) : 0;  // spot areas
    }
  }
  return with_features(width, rows, kChannels, std::move(ink));
}

}  // namespace tunsel::fill::testing
