// Hand-built transparency groups and soft masks for the rasteriser tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tunsel/display_list.h"

namespace tunsel::testing {

struct GroupFlags {
  bool isolated = false;
  bool knockout = false;
  float opacity = 1;
  BlendMode blend_mode = BlendMode::Normal;
  std::shared_ptr<const SoftMask> soft_mask;
};

// A group item around `children` (its box the union of theirs, as recording makes it).
DisplayItem group_item(std::vector<DisplayItem> children, const GroupFlags& flags);

// A soft mask of `kind` whose content is `items` (page space, clip table empty).
std::shared_ptr<const SoftMask> soft_mask(
    SoftMaskKind kind, std::vector<DisplayItem> items, float backdrop = 0,
    std::optional<std::array<std::uint8_t, 256>> transfer = std::nullopt);

// A page of random groups (isolated or not, knockout or not, opacities and blend modes) and
// soft masks (alpha and luminosity) over random leaf items, w × h points, `inks` inks.
DisplayList random_transparency_page(std::uint32_t seed, int groups, double w, double h,
                                     std::uint16_t inks);

}  // namespace tunsel::testing
