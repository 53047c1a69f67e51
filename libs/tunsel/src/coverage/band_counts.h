// Coverage counting of a band's row range: the piece that every band pass shares (the
// coverage counters' own and the separation outputs', which also writes the rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tunsel/coverage.h"

namespace tunsel::coverage {

// Counts rows [y0, y1) of a band of `width`-pixel rows: for each of the first
// `counts.ink_sums.size()` planes its sum and non-zero bytes; for every pixel the total of
// all planes against `limit`. Every plane must hold width × rows bytes of the band.
void count_rows(std::span<const std::vector<std::uint8_t>> planes, std::uint32_t width,
                std::uint32_t y0, std::uint32_t y1, std::uint32_t limit, CoverageCounts& counts);

// The same for the `width` × `height` pixels at (x0, y0) of planes whose rows lie `stride`
// bytes apart (a tile).
void count_tile(std::span<const std::uint8_t* const> planes, std::size_t stride, std::uint32_t x0,
                std::uint32_t y0, std::uint32_t width, std::uint32_t height, std::uint32_t limit,
                CoverageCounts& counts);

// How many row ranges a band pass cuts a band into: enough for every thread of the pool,
// none smaller than a few tens of thousands of pixels, never more than the rows.
std::size_t band_row_ranges(std::uint32_t width, std::uint32_t rows);

// The first row of range r of `ranges` over `rows` rows (r = ranges gives `rows`).
constexpr std::uint32_t range_start(std::size_t r, std::size_t ranges, std::uint32_t rows) {
  return static_cast<std::uint32_t>(std::uint64_t{rows} * r / ranges);
}

}  // namespace tunsel::coverage
