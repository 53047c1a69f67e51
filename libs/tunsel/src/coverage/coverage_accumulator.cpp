#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>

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

void CoverageAccumulator::add_band(std::span<const std::vector<std::uint8_t>> planes,
                                   std::uint32_t width, std::uint32_t rows) {
  pixel_count += static_cast<std::uint64_t>(width) * rows;

  const std::size_t counted = std::min(planes.size(), ink_sums.size());
  plane_counts_.resize(counted);
  // Each plane is read by one job and gives one (sum, count) pair; the counters themselves
  // are only written below, on this thread.
  tbb::parallel_for(std::size_t{0}, counted, [&](std::size_t i) {
    plane_counts_[i] = plane_sum_and_count(planes[i].data(), planes[i].size());
  });
  for (std::size_t i = 0; i < counted; ++i) {
    ink_sums[i] += plane_counts_[i].first;
    inked_pixels[i] += plane_counts_[i].second;
  }

  if (planes.empty()) return;
  const std::size_t pixels = planes[0].size();
  total_ink.assign(pixels, 0);
  std::uint32_t* totals = total_ink.data();
  for (const auto& plane : planes) {
    const std::size_t n = std::min(pixels, plane.size());
    const std::uint8_t* data = plane.data();
    for (std::size_t j = 0; j < n; ++j) totals[j] += data[j];
  }
  std::uint32_t band_max = max_total_ink;
  std::uint64_t over = 0;
  const std::uint32_t limit = total_ink_limit;
  for (std::size_t j = 0; j < pixels; ++j) {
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
