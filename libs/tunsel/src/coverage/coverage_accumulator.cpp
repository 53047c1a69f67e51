#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "coverage/band_counts.h"
#include "tunsel/coverage.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {
namespace {

// Sum and non-zero count of one plane. The sum is gathered in 32-bit blocks small enough
// not to overflow (65536 × 255 < 2^32), which lets the compiler vectorise the loop.
std::pair<std::uint64_t, std::uint64_t> plane_sum_and_count(const std::uint8_t* data,
                                                            std::size_t length) {
  constexpr std::size_t kBlock = 65536;
  std::uint64_t sum = 0;
  std::uint64_t count = 0;
  for (std::size_t start = 0; start < length; start += kBlock) {
    const std::size_t end = std::min(length, start + kBlock);
    std::uint32_t block_sum = 0;
    std::uint32_t block_count = 0;
    for (std::size_t i = start; i < end; ++i) {
      block_sum += data[i];
      block_count += data[i] != 0 ? 1u : 0u;
    }
    sum += block_sum;
    count += block_count;
  }
  return {sum, count};
}

}  // namespace

namespace coverage {

void count_rows(std::span<const std::vector<std::uint8_t>> planes, std::uint32_t width,
                std::uint32_t y0, std::uint32_t y1, std::uint32_t limit,
                std::span<std::uint32_t> row_totals, CoverageCounts& counts) {
  const std::size_t counted = counts.ink_sums.size();
  std::uint32_t* totals = row_totals.data();
  std::uint32_t band_max = counts.max_total_ink;
  std::uint64_t over = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::size_t start = std::size_t{y} * width;
    for (std::size_t i = 0; i < counted; ++i) {
      const auto [sum, inked] = plane_sum_and_count(planes[i].data() + start, width);
      counts.ink_sums[i] += sum;
      counts.inked_pixels[i] += inked;
    }
    if (planes.empty()) continue;
    const std::uint8_t* first = planes[0].data() + start;
    for (std::uint32_t x = 0; x < width; ++x) totals[x] = first[x];
    for (std::size_t k = 1; k < planes.size(); ++k) {
      const std::uint8_t* data = planes[k].data() + start;
      for (std::uint32_t x = 0; x < width; ++x) totals[x] += data[x];
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      band_max = std::max(band_max, totals[x]);
      over += totals[x] > limit ? 1u : 0u;
    }
  }
  counts.max_total_ink = band_max;
  counts.over_limit_pixels += over;
}

std::size_t band_row_ranges(std::uint32_t width, std::uint32_t rows) {
  constexpr std::uint64_t kPixelsPerRange = 32768;
  const std::uint64_t threads =
      static_cast<std::uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const std::uint64_t by_size =
      std::max<std::uint64_t>(1, std::uint64_t{width} * rows / kPixelsPerRange);
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min({by_size, 2 * threads, std::uint64_t{rows}})));
}

}  // namespace coverage

void CoverageCounts::reset(std::size_t inks) {
  ink_sums.assign(inks, 0);
  inked_pixels.assign(inks, 0);
  over_limit_pixels = 0;
  max_total_ink = 0;
}

std::uint32_t total_ink_limit_from_percent(double percent) {
  const double value = std::floor(std::max(percent, 0.0) * 2.55 + 0.000000001);
  if (!(value >= 0.0)) return 0;  // NaN
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

CoverageAccumulator::CoverageAccumulator(std::size_t ink_count)
    : ink_sums(ink_count, 0), inked_pixels(ink_count, 0) {}

void CoverageAccumulator::set_total_ink_limit_percent(double percent) {
  total_ink_limit_percent = percent;
  total_ink_limit = total_ink_limit_from_percent(percent);
}

void CoverageAccumulator::add_counts(const CoverageCounts& counts, std::uint64_t pixels) {
  pixel_count += pixels;
  const std::size_t inks = std::min(counts.ink_sums.size(), ink_sums.size());
  for (std::size_t i = 0; i < inks; ++i) {
    ink_sums[i] += counts.ink_sums[i];
    inked_pixels[i] += counts.inked_pixels[i];
  }
  max_total_ink = std::max(max_total_ink, counts.max_total_ink);
  over_limit_pixels += counts.over_limit_pixels;
}

void CoverageAccumulator::add_band(std::span<const std::vector<std::uint8_t>> planes,
                                   std::uint32_t width, std::uint32_t rows) {
  const std::size_t pixels = std::size_t{width} * rows;
  const bool whole_rows = std::all_of(planes.begin(), planes.end(),
                                      [&](const auto& plane) { return plane.size() == pixels; });
  if (whole_rows && pixels > 0) {
    // The band's rows in ranges, each counted by one job into counts of its own; the
    // counters themselves are only written below, on this thread.
    const std::size_t ranges = coverage::band_row_ranges(width, rows);
    const std::size_t counted = std::min(planes.size(), ink_sums.size());
    if (range_counts_.size() < ranges) range_counts_.resize(ranges);
    total_ink.resize(ranges * std::size_t{width});
    tbb::parallel_for(std::size_t{0}, ranges, [&](std::size_t r) {
      CoverageCounts& counts = range_counts_[r];
      counts.reset(counted);
      coverage::count_rows(planes, width, coverage::range_start(r, ranges, rows),
                           coverage::range_start(r + 1, ranges, rows), total_ink_limit,
                           std::span(total_ink).subspan(r * width, width), counts);
    });
    for (std::size_t r = 0; r < ranges; ++r) add_counts(range_counts_[r], 0);
    pixel_count += pixels;
    return;
  }

  // Planes of other lengths: each plane counted whole, the totals over the common length.
  pixel_count += static_cast<std::uint64_t>(width) * rows;
  const std::size_t counted = std::min(planes.size(), ink_sums.size());
  for (std::size_t i = 0; i < counted; ++i) {
    const auto [sum, inked] = plane_sum_and_count(planes[i].data(), planes[i].size());
    ink_sums[i] += sum;
    inked_pixels[i] += inked;
  }
  if (planes.empty()) return;
  const std::size_t length = planes[0].size();
  total_ink.assign(length, 0);
  std::uint32_t* totals = total_ink.data();
  for (const auto& plane : planes) {
    const std::size_t n = std::min(length, plane.size());
    const std::uint8_t* data = plane.data();
    for (std::size_t j = 0; j < n; ++j) totals[j] += data[j];
  }
  std::uint32_t band_max = max_total_ink;
  std::uint64_t over = 0;
  const std::uint32_t limit = total_ink_limit;
  for (std::size_t j = 0; j < length; ++j) {
    band_max = std::max(band_max, totals[j]);
    over += totals[j] > limit ? 1u : 0u;
  }
  max_total_ink = band_max;
  over_limit_pixels += over;
}

void CoverageAccumulator::add_band(const BandPlanes& band) {
  add_band(band.planes, band.width, band.rows);
}

std::vector<CoverageJson> CoverageAccumulator::colorant_coverage(
    std::span<const Colorant> colorants) const {
  const double divisor = static_cast<double>(std::max<std::uint64_t>(pixel_count, 1));
  return collect_colorant_coverage(colorants, 0, *this, divisor);
}

CoverageTotals CoverageAccumulator::totals() const {
  const double divisor = static_cast<double>(std::max<std::uint64_t>(pixel_count, 1));
  return CoverageTotals{
      .max_total_ink = static_cast<double>(max_total_ink) / 255.0,
      .total_ink_limit = total_ink_limit_percent / 100.0,
      .area_over_limit = static_cast<double>(over_limit_pixels) / divisor,
  };
}

std::vector<CoverageJson> collect_colorant_coverage(std::span<const Colorant> colorants,
                                                    std::size_t first_index,
                                                    const CoverageAccumulator& accumulator,
                                                    double divisor) {
  std::vector<CoverageJson> records;
  records.reserve(colorants.size());
  for (std::size_t i = 0; i < colorants.size(); ++i) {
    const std::size_t ink = first_index + i;
    // Asking for more colorants than the accumulator counts is a caller error; such inks
    // read as unprinted rather than out of bounds.
    const bool known = ink < accumulator.ink_sums.size();
    const double sum = known ? static_cast<double>(accumulator.ink_sums[ink]) : 0.0;
    const double inked = known ? static_cast<double>(accumulator.inked_pixels[ink]) : 0.0;
    records.push_back(CoverageJson{
        .name = std::string(colorants[i].name),
        .mean = sum / 255.0 / divisor,
        .area = inked / divisor,
    });
  }
  return records;
}

}  // namespace tunsel
