/*
 * Copies whole known rows into the band in reflected order, with one function choosing the source
 * row for each band row.
 */
#include "tunsel-fill/mirror_band.h"

#include <algorithm>
#include <cstring>

namespace tunsel::fill {

// j must be less than band_rows, or the subtraction wraps around.
std::uint32_t mirror_source_row(std::uint32_t known_rows, std::uint32_t band_rows,
                                std::uint32_t j) {
  if (known_rows <= 1) return 0;
  // Counted from the edge: the touching band row is 0. Reflections have period 2d.
  const std::uint64_t period = std::uint64_t{2} * known_rows;
  // With 3 known rows and a band of 5, j = 4, 3, 2, 1, 0 gives t = 0 to 4 and source rows 0, 1, 2,
  // 2, 1.
  const std::uint64_t t = std::uint64_t{band_rows - 1 - j} % period;
  return static_cast<std::uint32_t>(t < known_rows ? t : period - 1 - t);
}

std::vector<std::uint8_t> mirror_band(const PixelView& view, std::uint32_t band_rows) {
  const std::size_t row_bytes = static_cast<std::size_t>(view.width) * view.channels;
  std::vector<std::uint8_t> band(row_bytes * band_rows, 0);
  if (band_rows == 0 || row_bytes == 0) return band;
  for (std::uint32_t j = 0; j < band_rows; ++j) {
    const std::uint32_t source = mirror_source_row(view.rows, band_rows, j);
    std::memcpy(band.data() + row_bytes * j, view.samples.data() + row_bytes * source, row_bytes);
  }
  return band;
}

}  // namespace tunsel::fill
