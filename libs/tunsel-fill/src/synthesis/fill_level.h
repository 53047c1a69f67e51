// One level of the synthesis pyramid and the per-pixel records of its band.
//
// The level image has height rows: rows 0 … b − 1 the band (row 0 outermost), rows b … h − 1
// the known rows (row b touches the edge), three feature bytes a pixel. A level holds no ink:
// every choice is made on features alone and every source lies in the known rows, so the
// band's ink is copied once, at the end, from the known image's own samples.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tunsel-fill/flow_lines.h"

namespace tunsel::fill::synthesis {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kUnknownCost = 4294967295u;
inline constexpr std::uint32_t kFeatureChannels = 3;
// Zero bytes after a level's features, so that patch rows can be compared 16 bytes at a time.
inline constexpr std::size_t kFeaturePadding = 16;

struct FillLevel {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t band_rows = 0;
  std::uint32_t radius = 0;              // patch radius r
  Bytes features;                        // width × height × 3, then kFeaturePadding zeros
  std::vector<std::uint32_t> threshold;  // per column: what a searched candidate must beat
  std::vector<std::uint8_t> near_flow;   // per column: 1 within r of a column a flow line moves
  std::optional<FlowMaps> flow;
  std::uint32_t base_penalty = 0;
  bool mirrored_allowed = false;

  const std::uint8_t* feature(std::uint32_t x, std::uint32_t y) const {
    return features.data() + (std::size_t{y} * width + x) * kFeatureChannels;
  }
  // The straight source column of band column j in image row `row`: the edge-row column the
  // flow carries there, or j itself.
  std::uint32_t straight_column(std::uint32_t j, std::uint32_t row) const {
    if (flow && row < flow->rows) return flow->inverse[std::size_t{row} * width + j];
    return j;
  }
  bool mirrored_at(std::uint32_t column) const {
    return mirrored_allowed && near_flow[column] == 0;
  }
  // Candidate sources keep their whole patch inside the known rows.
  bool valid_source(std::int64_t x, std::int64_t y) const {
    const std::int64_t r = radius;
    return x >= r && x + r <= std::int64_t{width} - 1 && y >= std::int64_t{band_rows} + r &&
           y + r <= std::int64_t{height} - 1;
  }
};

// One band pixel's choice. x = 0, y = 0, unknown cost and both flags 0 is unset.
struct PatchAssignment {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t cost = kUnknownCost;
  std::uint8_t straight = 0;
  std::uint8_t mirrored = 0;

  bool is_set() const {
    return x != 0 || y != 0 || cost != kUnknownCost || straight != 0 || mirrored != 0;
  }
  bool same_source(const PatchAssignment& o) const {
    return straight == o.straight && mirrored == o.mirrored &&
           (straight == 1 || (x == o.x && y == o.y));
  }
};

using Assignments = std::vector<PatchAssignment>;  // one per band pixel, row-major

struct SourcePixel {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// The pixel an assignment of band pixel (j, i) copies.
inline SourcePixel source_of(const FillLevel& level, const PatchAssignment& a, std::uint32_t j,
                             std::uint32_t i) {
  if (a.straight) return {level.straight_column(j, i), level.band_rows};
  return {a.x, a.y};
}

// Copies the features of image pixel `from` into image pixel (x, y).
inline void copy_pixel(FillLevel& level, SourcePixel from, std::uint32_t x, std::uint32_t y) {
  const std::size_t to = std::size_t{y} * level.width + x;
  const std::size_t src = std::size_t{from.y} * level.width + from.x;
  for (std::uint32_t c = 0; c < kFeatureChannels; ++c) {
    level.features[to * kFeatureChannels + c] = level.features[src * kFeatureChannels + c];
  }
}

inline std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t s = std::uint64_t{a} + b;
  return s > kUnknownCost ? kUnknownCost : static_cast<std::uint32_t>(s);
}

}  // namespace tunsel::fill::synthesis
