// The settings of one fill. Bleed generation always passes kBleedFillOptions; no user option
// changes them.
#pragma once

#include <cstdint>

namespace tunsel::fill {

struct FillOptions {
  std::uint32_t patch_radius = 0;  // r: patches are (2r + 1) × (2r + 1) pixels
  // Horizontal search half-width at the coarsest level before scaling: the coarsest of L
  // levels searches max(2r + 1, search_range >> (L − 1)) columns either side.
  std::uint32_t search_range = 0;
  std::uint32_t iterations = 0;      // search-and-vote rounds at the coarsest level; 0 counts as 1
  std::uint32_t refine_passes = 0;   // extra propagation passes at every finer level
  std::uint32_t offset_penalty = 0;  // cost per column between source and target column
  // What a searched candidate must win by against the straight extension, in percent of the
  // local flow energy (at most 100 in columns near a flow line).
  std::uint32_t threshold_percent = 0;
  std::uint32_t base_penalty = 0;  // cost added to every searched candidate
  // Smallest horizontal feature gradient that counts as an edge point of a flow line; 0 turns
  // flow lines off.
  std::uint32_t peak_threshold = 0;
  std::uint32_t fine_search_range = 0;  // half-width of the line search at the finest level
  std::uint8_t mirror_candidates = 0;   // 1: vertically mirrored patches are tried at level 0
  std::uint8_t mirror_gate = 0;         // 1: fill_band keeps mirroring where it tests better
};

inline constexpr FillOptions kBleedFillOptions{
    .patch_radius = 3,
    .search_range = 384,
    .iterations = 3,
    .refine_passes = 0,
    .offset_penalty = 2,
    .threshold_percent = 250,
    .base_penalty = 0,
    .peak_threshold = 60,
    .fine_search_range = 32,
    .mirror_candidates = 1,
    .mirror_gate = 1,
};

}  // namespace tunsel::fill
