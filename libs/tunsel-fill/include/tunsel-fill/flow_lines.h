// Flow lines: edges that run across the first known rows, fitted with smooth curves and
// turned into per-row column maps, so that the straight extension of a band continues an edge
// that crosses the image edge at its angle instead of bending it upright.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tunsel::fill {

// Column maps for image rows 0 … rows − 1 (band rows first, then known rows), row-major.
// forward[o × width + i]: the column to which column i of the first known row is carried in
// row o (never decreasing along a row); inverse[o × width + j]: the column of the first known
// row whose carried position is the last one at or before column j.
struct FlowMaps {
  std::uint32_t rows = 0;
  std::uint32_t width = 0;
  std::vector<std::uint32_t> forward;
  std::vector<std::uint32_t> inverse;
};

// A fitted edge in 16.16 fixed point: at row offset t from the first known row it lies at
// x0 + slope·t + curvature·t² (columns, t negative in the band).
struct FlowLine {
  __int128 x0 = 0;
  __int128 slope = 0;
  __int128 curvature = 0;
};

struct FlowParameters {
  std::uint32_t map_rows = 0;        // rows of the maps wanted (capped by the image height)
  std::uint32_t track_rows = 0;      // known rows to track edges over (capped by the known rows)
  std::uint32_t min_points = 0;      // points a track needs to be fitted
  std::uint32_t peak_threshold = 0;  // smallest gradient of an edge point; 0: no flow lines
};

// The flow lines found in the first known rows of `features` (width × height pixels of
// `channels` bytes, band rows first), in the order of their x0; empty when there are none.
std::vector<FlowLine> find_flow_lines(std::span<const std::uint8_t> features, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t band_rows,
                                      std::uint32_t channels, const FlowParameters& parameters);

// The maps of the flow lines found in `features`, or nothing when no line was found.
std::optional<FlowMaps> flow_segment_statistics(std::span<const std::uint8_t> features,
                                                std::uint32_t width, std::uint32_t height,
                                                std::uint32_t band_rows, std::uint32_t channels,
                                                const FlowParameters& parameters);

// The line fitted through the points (k, e) of one track (k rows from the first known row, e
// columns from the track's start), or nothing when the fit is too poor or too steep. `x0` is
// the start column in 16.16.
std::optional<FlowLine> fit_flow_line(std::span<const std::int64_t> k,
                                      std::span<const std::int64_t> e, __int128 x0);

}  // namespace tunsel::fill
