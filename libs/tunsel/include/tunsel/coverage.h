// Ink coverage counters of one render.
//
// A `CoverageAccumulator` is fed the 8-bit ink planes of a page band by band (0 = no ink,
// 255 = full ink, planes in colorant-table order) and keeps exact integer sums, so the figures
// do not depend on how the page was cut into bands or tiles. Reading it does not change it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tunsel/colorant.h"

namespace tunsel {

struct BandPlanes;  // tunsel/raster/band_sink.h

// Coverage of one colorant.
struct CoverageJson {
  std::string name;  // the colorant's name, copied
  double mean = 0;   // average ink amount over the page, 0..1 (1 = full ink everywhere)
  double area = 0;   // share of the page's pixels that carry any of the ink, 0..1
};

// Page totals; ink figures are multiples of one full ink (1.0 = 100 %).
struct CoverageTotals {
  double max_total_ink = 0;    // the largest per-pixel sum of all inks
  double total_ink_limit = 0;  // the limit, 3.0 for 300 %
  double area_over_limit = 0;  // share of the page's pixels above the limit, 0..1
};

// The 8-bit form of a total-ink limit in percent: floor(max(p, 0) × 2.55 + 1e-9), within
// 0..4294967295 (300 % gives 765, 280 % gives 714).
std::uint32_t total_ink_limit_from_percent(double percent);

// The counts of some rows of one band, gathered by one worker; exact integers, so adding the
// counts of a band's row ranges in any grouping gives the counts of the band.
struct CoverageCounts {
  std::vector<std::uint64_t> ink_sums;      // per counted ink
  std::vector<std::uint64_t> inked_pixels;  // per counted ink
  std::uint64_t over_limit_pixels = 0;
  std::uint32_t max_total_ink = 0;
  // Zero counts for `inks` inks; allocates only when there are more inks than before.
  void reset(std::size_t inks);
};

struct CoverageAccumulator {
  // `ink_count` must be at least the plane count of every band added (the page's colorant
  // count). The limit starts at 300 % (765).
  explicit CoverageAccumulator(std::size_t ink_count);

  std::vector<std::uint64_t> ink_sums;      // per ink: sum of its 8-bit values
  std::vector<std::uint64_t> inked_pixels;  // per ink: pixels where its value is above 0
  std::vector<std::uint32_t> total_ink;     // scratch: per-pixel totals of the current band
  std::uint64_t pixel_count = 0;
  double total_ink_limit_percent = 300.0;
  std::uint64_t over_limit_pixels = 0;  // pixels whose total is strictly above the limit
  std::uint32_t total_ink_limit = 765;  // the limit in 8-bit units (255 = one full ink)
  std::uint32_t max_total_ink = 0;      // the largest per-pixel total seen, 8-bit units

  // Sets both limit fields from a percentage; call before the first band.
  void set_total_ink_limit_percent(double percent);

  // Counts one band: `planes` of `width` × `rows` bytes each. Planes beyond the ink count add
  // to the per-pixel totals only. Allocates only when a band is larger than any before it.
  void add_band(std::span<const std::vector<std::uint8_t>> planes, std::uint32_t width,
                std::uint32_t rows);
  void add_band(const BandPlanes& band);

  // Adds the counts of rows making up `pixels` pixels (counts of a band's row ranges, each
  // added once).
  void add_counts(const CoverageCounts& counts, std::uint64_t pixels);

  // One record per colorant, in order; `colorants` must not be longer than the ink count.
  std::vector<CoverageJson> colorant_coverage(std::span<const Colorant> colorants) const;
  CoverageTotals totals() const;

 private:
  std::vector<CoverageCounts> range_counts_;  // one per row range of a band, reused
};

// Coverage records of `colorants`, which are inks first_index, first_index + 1, ... of
// `accumulator`; `divisor` is max(pixel count, 1).
std::vector<CoverageJson> collect_colorant_coverage(std::span<const Colorant> colorants,
                                                    std::size_t first_index,
                                                    const CoverageAccumulator& accumulator,
                                                    double divisor);

}  // namespace tunsel
