/*
 * Measures ink coverage from 8-bit planes: each ink's byte sum and non-zero count, the largest
 * per-pixel total and the pixels above a limit. A band with full planes is cut into row ranges
 * that are counted in parallel into separate CoverageCounts, then merged on the calling thread;
 * other bands take a serial path. Counts made elsewhere, such as those of tiles, enter through
 * add_counts. The limit must be set before counting, because earlier pixels are not compared
 * again, and the reports divide the gathered sums by the pixel count.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "coverage/band_counts.h"
#include "tunsel/coverage.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {
namespace {

// The sum and the non-zero count of one plane's bytes, portable form. The sum is gathered in
// 32-bit blocks small enough not to overflow (65536 × 255 < 2^32), which lets the compiler
// vectorise the loop.
std::pair<std::uint64_t, std::uint64_t> plane_sum_and_count_scalar(const std::uint8_t* data,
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

// The bytes of a plane given as a band's vector or as a pointer into a tile.
const std::uint8_t* bytes_of(const std::vector<std::uint8_t>& plane) { return plane.data(); }
const std::uint8_t* bytes_of(const std::uint8_t* plane) { return plane; }

// Per-pixel totals of `planes` over pixels [start, start + width), then the largest total and
// the number above `limit`. Portable form, a few dozen pixels at a time.
template <typename Plane>
void row_totals_scalar(std::span<const Plane> planes, std::size_t start, std::uint32_t width,
                       std::uint32_t limit, std::uint32_t& largest, std::uint64_t& over) {
  constexpr std::uint32_t kChunk = 64;
  std::uint32_t totals[kChunk];
  for (std::uint32_t x0 = 0; x0 < width; x0 += kChunk) {
    const std::uint32_t n = std::min(kChunk, width - x0);
    // The first plane sets the totals and the others add to them, so the array needs no clearing
    // but at least one plane must exist.
    const std::uint8_t* first = bytes_of(planes[0]) + start + x0;
    for (std::uint32_t x = 0; x < n; ++x) totals[x] = first[x];
    for (std::size_t k = 1; k < planes.size(); ++k) {
      const std::uint8_t* data = bytes_of(planes[k]) + start + x0;
      for (std::uint32_t x = 0; x < n; ++x) totals[x] += data[x];
    }
    for (std::uint32_t x = 0; x < n; ++x) {
      largest = std::max(largest, totals[x]);
      over += totals[x] > limit ? 1u : 0u;
    }
  }
}

#if defined(__SSE2__) && defined(__x86_64__)

// Adds the two 64-bit halves of the register, which is where _mm_sad_epu8 leaves its two partial
// sums.
std::uint64_t lanes_sum(__m128i v) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// As the portable form, 16 bytes a step: the sum through byte absolute differences against 0,
// the zero bytes counted in 8-bit lanes, widened before a lane could pass 255.
std::pair<std::uint64_t, std::uint64_t> plane_sum_and_count(const std::uint8_t* data,
                                                            std::size_t length) {
  // Each step adds at most 1 to an 8-bit lane, so 255 steps just fit.
  constexpr std::size_t kStepsPerFlush = 255;
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  std::uint64_t zeros = 0;
  std::size_t i = 0;
  const std::size_t vector_end = length - length % 16;
  while (i < vector_end) {
    const std::size_t block_end = std::min(vector_end, i + kStepsPerFlush * 16);
    __m128i zero_lanes = zero;
    for (; i < block_end; i += 16) {
      // Rows can start at any byte offset, so the load must not assume alignment.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
      // A zero byte compares to 0xFF, which is -1 in its lane, so subtracting the mask adds one.
      zero_lanes = _mm_sub_epi8(zero_lanes, _mm_cmpeq_epi8(v, zero));
    }
    zeros += lanes_sum(_mm_sad_epu8(zero_lanes, zero));
  }
  const auto [tail_sum, tail_count] = plane_sum_and_count_scalar(data + i, length - i);
  // The vector part counted zeros, so the inked bytes are the rest. With 40 bytes, 32 go through
  // the vector loop; 5 zeros there leave 27 inked, and the last 8 bytes add their own count.
  return {lanes_sum(sums) + tail_sum, (vector_end - zeros) + tail_count};
}

// The largest per-pixel total of up to kMaxPlanesInt16 planes fits a signed 16-bit lane.
constexpr std::size_t kMaxPlanesInt16 = 128;

// As the portable form for at most kMaxPlanesInt16 planes, 16 pixels a step in 16-bit lanes
// (the row's last pixels, fewer than 16, in the portable form).
template <typename Plane>
void row_totals(std::span<const Plane> planes, std::size_t start, std::uint32_t width,
                std::uint32_t limit, std::uint32_t& largest, std::uint64_t& over) {
  // With 129 planes a total could reach 32895, past the largest signed 16-bit value, 32767, and
  // the signed comparisons below would read it as negative.
  if (planes.size() > kMaxPlanesInt16) {
    row_totals_scalar(planes, start, width, limit, largest, over);
    return;
  }
  // No total passes 128 × 255 = 32640, so a limit of 32767 or more is never passed.
  const __m128i limit16 =
      _mm_set1_epi16(static_cast<std::int16_t>(std::min<std::uint32_t>(limit, 32767)));
  const __m128i zero = _mm_setzero_si128();
  __m128i high = zero;
  // Over-limit pixels counted in 16-bit lanes, widened before a lane could pass 65535.
  constexpr std::uint32_t kStepsPerFlush = 32767;
  __m128i over_lanes = zero;
  std::uint32_t steps = 0;
  // Widens the eight unsigned counters to 32 bits, adds them to `over` and starts afresh.
  // Interleaving with zero keeps counts above 32767 positive.
  const auto flush = [&] {
    const __m128i lo = _mm_unpacklo_epi16(over_lanes, zero);
    const __m128i hi = _mm_unpackhi_epi16(over_lanes, zero);
    const __m128i s = _mm_add_epi32(lo, hi);
    alignas(16) std::uint32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), s);
    over += std::uint64_t{parts[0]} + parts[1] + parts[2] + parts[3];
    over_lanes = zero;
    steps = 0;
  };
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i lo = zero;
    __m128i hi = zero;
    for (const auto& plane : planes) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_of(plane) + start + x));
      // Interleaving with zero widens the 16 bytes to two sets of eight 16-bit lanes, one for the
      // low and one for the high pixels.
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
    }
    // The signed maximum is right here because no total passes 32640.
    high = _mm_max_epi16(high, _mm_max_epi16(lo, hi));
    over_lanes = _mm_sub_epi16(over_lanes, _mm_cmpgt_epi16(lo, limit16));
    over_lanes = _mm_sub_epi16(over_lanes, _mm_cmpgt_epi16(hi, limit16));
    // Both halves add to the same lanes, so a lane grows by at most 2 a step: 32767 steps give
    // 65534, still within 16 bits.
    if (++steps == kStepsPerFlush) flush();
  }
  // Brings in the steps since the last full flush; without it most rows would lose their
  // over-limit pixels.
  flush();
  alignas(16) std::int16_t lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), high);
  for (const std::int16_t lane : lanes)
    largest = std::max(largest, static_cast<std::uint32_t>(lane));
  // Only the pixels left over from the steps of 16 go here, so none is counted twice. A row of 100
  // pixels leaves the last 4.
  if (x < width) row_totals_scalar(planes, start + x, width - x, limit, largest, over);
}

#else

std::pair<std::uint64_t, std::uint64_t> plane_sum_and_count(const std::uint8_t* data,
                                                            std::size_t length) {
  return plane_sum_and_count_scalar(data, length);
}

template <typename Plane>
void row_totals(std::span<const Plane> planes, std::size_t start, std::uint32_t width,
                std::uint32_t limit, std::uint32_t& largest, std::uint64_t& over) {
  row_totals_scalar(planes, start, width, limit, largest, over);
}

#endif

}  // namespace

namespace coverage {

namespace {

// Counts rows [y0, y1) of `width` pixels from byte `x0` of rows `stride` bytes apart.
template <typename Plane>
void count_plane_rows(std::span<const Plane> planes, std::size_t stride, std::uint32_t x0,
                      std::uint32_t width, std::uint32_t y0, std::uint32_t y1, std::uint32_t limit,
                      CoverageCounts& counts) {
  // The caller sizes `counts` first, to no more inks than there are planes. Planes beyond that
  // number get no sums of their own but still add to the per-pixel totals.
  const std::size_t counted = counts.ink_sums.size();
  // Starting from the stored maximum lets several calls add to the same counts.
  std::uint32_t band_max = counts.max_total_ink;
  std::uint64_t over = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    // Widened before the multiplication, so a large plane's offset does not wrap at 32 bits.
    const std::size_t start = std::size_t{y} * stride + x0;
    for (std::size_t i = 0; i < counted; ++i) {
      const auto [sum, inked] = plane_sum_and_count(bytes_of(planes[i]) + start, width);
      counts.ink_sums[i] += sum;
      counts.inked_pixels[i] += inked;
    }
    // Without planes there are no totals, and the row functions read planes[0].
    if (planes.empty()) continue;
    row_totals(planes, start, width, limit, band_max, over);
  }
  counts.max_total_ink = band_max;
  counts.over_limit_pixels += over;
}

}  // namespace

void count_rows(std::span<const std::vector<std::uint8_t>> planes, std::uint32_t width,
                std::uint32_t y0, std::uint32_t y1, std::uint32_t limit, CoverageCounts& counts) {
  count_plane_rows(planes, width, 0, width, y0, y1, limit, counts);
}

void count_tile(std::span<const std::uint8_t* const> planes, std::size_t stride, std::uint32_t x0,
                std::uint32_t y0, std::uint32_t width, std::uint32_t height, std::uint32_t limit,
                CoverageCounts& counts) {
  count_plane_rows(planes, stride, x0, width, y0, y0 + height, limit, counts);
}

std::size_t band_row_ranges(std::uint32_t width, std::uint32_t rows) {
  constexpr std::uint64_t kPixelsPerRange = 32768;
  const std::uint64_t threads =
      static_cast<std::uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  // A band of 10000 × 256 pixels gives 2560000 / 32768 = 78 by size; with 8 threads the cap of two
  // ranges per thread makes it 16. The outer maximum returns 1 even for no rows, so the result can
  // be used as a divisor.
  const std::uint64_t by_size =
      std::max<std::uint64_t>(1, std::uint64_t{width} * rows / kPixelsPerRange);
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min({by_size, 2 * threads, std::uint64_t{rows}})));
}

}  // namespace coverage

// Must run before a used object counts again, as the counting functions add to what is there. It
// also sets how many inks they count.
void CoverageCounts::reset(std::size_t inks) {
  ink_sums.assign(inks, 0);
  inked_pixels.assign(inks, 0);
  over_limit_pixels = 0;
  max_total_ink = 0;
}

std::uint32_t total_ink_limit_from_percent(double percent) {
  // A full ink is 100 percent and 255 in bytes, so 300 percent becomes 765. The small addition
  // keeps a product that rounds just below a whole number from losing one. Negative percentages
  // become 0, while a NaN passes through std::max and is caught below.
  const double value = std::floor(std::max(percent, 0.0) * 2.55 + 0.000000001);
  if (!(value >= 0.0)) return 0;  // NaN
  // Converting a double outside the target's range is undefined, so large limits are capped first.
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

CoverageAccumulator::CoverageAccumulator(std::size_t ink_count)
    : ink_sums(ink_count, 0), inked_pixels(ink_count, 0) {}

// Keeps both forms: the byte limit is compared with pixel totals, the percentage is reported by
// totals(). Setting only one would make the report disagree with the count.
void CoverageAccumulator::set_total_ink_limit_percent(double percent) {
  total_ink_limit_percent = percent;
  total_ink_limit = total_ink_limit_from_percent(percent);
}

// Sums add up while the maximum is merged, so the order of the calls does not matter. `pixels` is
// separate because several counts can cover parts of one band; callers pass 0 for the parts and
// add the band's pixels once. Inks that either side lacks are skipped.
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
  // Row ranges index every plane by width and row, so each must hold exactly the band's pixels;
  // one of another length sends the whole band to the serial path.
  const bool whole_rows = std::all_of(planes.begin(), planes.end(),
                                      [&](const auto& plane) { return plane.size() == pixels; });
  if (whole_rows && pixels > 0) {
    // The band's rows in ranges, each counted by one job into counts of its own; the
    // counters themselves are only written below, on this thread.
    const std::size_t ranges = coverage::band_row_ranges(width, rows);
    const std::size_t counted = std::min(planes.size(), ink_sums.size());
    // Grown before the jobs start, since resizing during the loop would move entries in use. It
    // never shrinks, so later bands reuse the entries and only the first `ranges` are current.
    if (range_counts_.size() < ranges) range_counts_.resize(ranges);
    tbb::parallel_for(std::size_t{0}, ranges, [&](std::size_t r) {
      CoverageCounts& counts = range_counts_[r];
      // Clears what an earlier band left in this entry; otherwise it would be added again.
      counts.reset(counted);
      coverage::count_rows(planes, width, coverage::range_start(r, ranges, rows),
                           coverage::range_start(r + 1, ranges, rows), total_ink_limit, counts);
    });
    // The ranges pass 0 pixels, and the band's own count is added once below.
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
  // The first plane sets the number of totals. A shorter plane adds nothing past its end, and the
  // extra bytes of a longer one stay out of the totals.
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
  // At least 1, so that an accumulator that has seen no pixels reports 0 rather than NaN.
  const double divisor = static_cast<double>(std::max<std::uint64_t>(pixel_count, 1));
  return collect_colorant_coverage(colorants, 0, *this, divisor);
}

CoverageTotals CoverageAccumulator::totals() const {
  const double divisor = static_cast<double>(std::max<std::uint64_t>(pixel_count, 1));
  // Both ink figures use 1.0 for one full ink: a byte total of 765 and a limit of 300 percent each
  // read 3.0. The area is a fraction of the pixels counted.
  return CoverageTotals{
      .max_total_ink = static_cast<double>(max_total_ink) / 255.0,
      .total_ink_limit = total_ink_limit_percent / 100.0,
      .area_over_limit = static_cast<double>(over_limit_pixels) / divisor,
  };
}

// Colorant i reads the accumulator's ink first_index + i, so a caller can report a later run of
// inks. If all of 200 pixels hold byte 51, the sum is 10200, the mean 10200 / 255 / 200 = 0.2 and
// the area 1.0.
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
