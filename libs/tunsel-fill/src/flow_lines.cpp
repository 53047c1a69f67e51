/*
 * Marks strong horizontal changes in the known rows, follows them from the first known row away
 * from the edge, and fits each track with a parabola through its own start. The parabolas are then
 * evaluated at every map row, band rows included, and the columns between two lines move by a
 * blend of their displacements. Tracking starts only after the points of all rows exist.
 * Everything is integer arithmetic and each parallel task writes to its own slot, so the result
 * does not depend on scheduling.
 */
#include "tunsel-fill/flow_lines.h"

#include <algorithm>
#include <cstdlib>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "tunsel-fill/limits.h"

namespace tunsel::fill {
namespace {

using i128 = __int128;

constexpr i128 kOne = 65536;  // 1.0 in 16.16
constexpr i128 kHalf = 32768;

// Division rounding toward minus infinity (the fit's divisions round down).
i128 floor_div(i128 n, i128 d) {
  i128 q = n / d;
  // Integer division truncates toward zero, so only an inexact quotient of mixed signs is one too
  // high: −7 / 2 gives −3 and becomes −4.
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return q;
}

i128 abs128(i128 v) { return v < 0 ? -v : v; }

// The edge points of one row: columns where the horizontal gradient has a local peak of at
// least `threshold`; on a plateau the rightmost column counts.
void edge_points(const std::uint8_t* row, std::uint32_t width, std::uint32_t channels,
                 std::uint32_t threshold, std::vector<std::uint32_t>& gradient,
                 std::vector<std::uint32_t>& out) {
  out.clear();
  if (width <= 2) return;
  gradient.resize(width - 1);
  for (std::uint32_t x = 0; x + 1 < width; ++x) {
    std::uint32_t g = 0;
    for (std::uint32_t c = 0; c < channels; ++c) {
      g += static_cast<std::uint32_t>(
          std::abs(int{row[x * channels + c]} - int{row[(x + 1) * channels + c]}));
    }
    gradient[x] = g;
  }
  for (std::uint32_t x = 0; x + 1 < width; ++x) {
    const std::uint32_t g = gradient[x];
    if (g < threshold) continue;
    if (x > 0 && g < gradient[x - 1]) continue;
    // Together with the test before it this keeps one point per plateau: gradients 5, 9, 9, 4 with
    // threshold 6 yield only x = 2. The points come out in ascending order, which the binary
    // search in track_from relies on.
    if (x + 2 < width && gradient[x + 1] >= g) continue;
    out.push_back(x);
  }
}

// t is a plain row count, so the result stays in 16.16. It is zero at t = 0: the first known row
// does not move.
i128 displacement(const FlowLine& line, i128 t) { return line.slope * t + line.curvature * t * t; }

// The track that starts at edge point `start` of the first row, fitted; none when it has fewer
// than `min_points` points or fits poorly. `ks` and `es` are the caller's scratch.
std::optional<FlowLine> track_from(const std::vector<std::vector<std::uint32_t>>& points,
                                   std::uint32_t start, std::uint32_t n, std::uint32_t min_points,
                                   std::vector<std::int64_t>& ks, std::vector<std::int64_t>& es);

}  // namespace

// Least squares for e = slope·k + curvature·k² without a constant term, because a track starts at
// (0, 0). The sums are the entries of the 2 × 2 normal equations, solved by determinants.
std::optional<FlowLine> fit_flow_line(std::span<const std::int64_t> k,
                                      std::span<const std::int64_t> e, i128 x0) {
  const std::size_t q = k.size();
  i128 s2 = 0, s3 = 0, s4 = 0, a = 0, b = 0;
  for (std::size_t j = 0; j < q; ++j) {
    const i128 kk = k[j];
    s2 += kk * kk;
    s3 += kk * kk * kk;
    s4 += kk * kk * kk * kk;
    a += kk * e[j];
    b += kk * kk * e[j];
  }
  // Happens when the track has no point beyond its first row; the straight fit would divide by
  // zero.
  if (s2 == 0) return std::nullopt;
  i128 slope = 0, curvature = 0;
  const i128 d = s2 * s4 - s3 * s3;
  // Fewer than six points get a straight line. Adding half the divisor before the floor rounds to
  // the nearest 1/65536.
  if (q >= 6 && d > 0) {
    slope = floor_div(kOne * (s4 * a - s3 * b) + d / 2, d);
    curvature = floor_div(kOne * (s2 * b - s3 * a) + d / 2, d);
  } else {
    slope = floor_div(kOne * a + s2 / 2, s2);
  }
  i128 residual = 0;
  for (std::size_t j = 0; j < q; ++j) {
    const i128 kk = k[j];
    // The miss is in 16.16, so its square carries 32 fraction bits; the limit 0.5625 × 2³² is the
    // 9 × 2²⁸ per point used below.
    const i128 miss = kOne * e[j] - slope * kk - curvature * kk * kk;
    residual += miss * miss;
  }
  // A mean squared miss above 0.5625 columns² (0.75 columns RMS), or steeper than two
  // columns per row, is no edge worth following.
  if (residual > i128{9} * static_cast<i128>(q) * (i128{1} << 28)) return std::nullopt;
  if (abs128(slope) > 2 * kOne) return std::nullopt;
  return FlowLine{x0, slope, curvature};
}

std::vector<FlowLine> find_flow_lines(std::span<const std::uint8_t> features, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t band_rows,
                                      std::uint32_t channels, const FlowParameters& parameters) {
  std::vector<FlowLine> lines;
  // The height test also keeps height − band_rows from wrapping around.
  if (parameters.peak_threshold == 0 || height < band_rows) return lines;
  const std::uint32_t n =
      std::min({height - band_rows, parameters.track_rows, limits::kMaxFlowTrackRows});
  // Two rows are needed even when min_points is smaller, since one row gives no slope.
  if (n < std::max<std::uint32_t>(parameters.min_points, 2) || width <= 2) return lines;

  const std::size_t row_bytes = std::size_t{width} * channels;
  // Rows are independent, and so are the tracks once every row's points are known.
  std::vector<std::vector<std::uint32_t>> points(n);
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, n),
                    [&](const tbb::blocked_range<std::uint32_t>& rows) {
                      std::vector<std::uint32_t> gradient;
                      for (std::uint32_t k = rows.begin(); k != rows.end(); ++k) {
                        edge_points(features.data() + row_bytes * (band_rows + k), width, channels,
                                    parameters.peak_threshold, gradient, points[k]);
                      }
                    });

  const std::vector<std::uint32_t>& starts = points[0];
  // One slot per start, gathered in order afterwards: x0 rises strictly from line to line,
  // whichever task ends first. The interpolation in flow_segment_statistics divides by these
  // differences.
  std::vector<std::optional<FlowLine>> fitted(starts.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, starts.size(), 16),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      std::vector<std::int64_t> ks, es;
                      for (std::size_t s = range.begin(); s != range.end(); ++s) {
                        fitted[s] = track_from(points, starts[s], n, parameters.min_points, ks, es);
                      }
                    });
  for (const auto& line : fitted) {
    if (line) lines.push_back(*line);
  }
  return lines;
}

namespace {

// Follows the edge row by row and stops at the first row without a point in reach, so the k of a
// track have no gaps. Distances are measured from the previous point, but `es` from the start.
std::optional<FlowLine> track_from(const std::vector<std::vector<std::uint32_t>>& points,
                                   std::uint32_t start, std::uint32_t n, std::uint32_t min_points,
                                   std::vector<std::int64_t>& ks, std::vector<std::int64_t>& es) {
  ks.assign(1, 0);
  es.assign(1, 0);
  std::int64_t current = start;
  for (std::uint32_t k = 1; k < n; ++k) {
    // The nearest edge point within two columns; the smaller column on a tie.
    // Points are sorted, so only those from current − 2 on need a look.
    std::int64_t best = -1;
    // One more than the reach of two columns. The strict comparison keeps the first of two equal
    // distances: from column 10, points 9 and 11 give 9.
    std::int64_t best_distance = 3;
    const std::vector<std::uint32_t>& row = points[k];
    // Compared as signed 64-bit values because current − 2 is negative for columns 0 and 1.
    auto it = std::lower_bound(row.begin(), row.end(), current - 2,
                               [](std::uint32_t x, std::int64_t v) { return std::int64_t{x} < v; });
    for (; it != row.end() && std::int64_t{*it} <= current + 2; ++it) {
      const std::int64_t distance = std::abs(std::int64_t{*it} - current);
      if (distance < best_distance) {
        best = *it;
        best_distance = distance;
      }
    }
    if (best < 0) break;
    ks.push_back(k);
    es.push_back(best - start);
    current = best;
  }
  if (ks.size() < min_points) return std::nullopt;
  // The half matches v in the map loop, so column `start` takes exactly this line's displacement
  // there, before the clamp.
  return fit_flow_line(ks, es, i128{start} * kOne + kHalf);
}

}  // namespace

std::optional<FlowMaps> flow_segment_statistics(std::span<const std::uint8_t> features,
                                                std::uint32_t width, std::uint32_t height,
                                                std::uint32_t band_rows, std::uint32_t channels,
                                                const FlowParameters& parameters) {
  const std::vector<FlowLine> lines =
      find_flow_lines(features, width, height, band_rows, channels, parameters);
  if (lines.empty()) return std::nullopt;

  FlowMaps maps;
  maps.rows = std::min(height, parameters.map_rows);
  maps.width = width;
  maps.forward.resize(std::size_t{maps.rows} * width);
  maps.inverse.resize(std::size_t{maps.rows} * width);
  // f is the distance over which the outermost lines fade out, g the largest shift allowed. A band
  // of 3 rows gives 8 and 6 columns.
  const i128 f = std::max<i128>(2 * i128{band_rows}, 8) * kOne;
  const i128 g = std::max<i128>(2 * i128{band_rows}, 4) * kOne;
  // Rows are independent.
  tbb::parallel_for(std::uint32_t{0}, maps.rows, [&](std::uint32_t o) {
    const i128 t = i128{o} - i128{band_rows};
    std::vector<i128> d(lines.size());
    for (std::size_t j = 0; j < lines.size(); ++j) d[j] = displacement(lines[j], t);
    std::uint32_t* forward = maps.forward.data() + std::size_t{o} * width;
    std::uint32_t* inverse = maps.inverse.data() + std::size_t{o} * width;
    std::size_t next = 0;  // the first line whose x0 is greater than v
    // Largest column so far in this row. Where lines converge or cross, columns pile up on it
    // instead of going back, which keeps `forward` sorted.
    std::uint32_t running = 0;
    for (std::uint32_t i = 0; i < width; ++i) {
      const i128 v = i128{i} * kOne + kHalf;
      while (next < lines.size() && lines[next].x0 <= v) ++next;
      i128 disp = 0;
      if (next > 0 && next < lines.size()) {
        const FlowLine& left = lines[next - 1];
        const FlowLine& right = lines[next];
        // Linear between the two lines: with displacements of 0 and 2 columns at x0 = 10.5 and
        // 20.5, column 15 (v = 15.5) moves by 1.
        disp = d[next - 1] + (v - left.x0) * (d[next] - d[next - 1]) / (right.x0 - left.x0);
      } else if (next > 0) {
        const i128 gap = v - lines[next - 1].x0;
        // Beyond the last line the shift fades linearly: 4 columns at the line, with f at 8
        // columns, leave 3 at a gap of 2 and none from 8 on.
        disp = gap < f ? d[next - 1] * (f - gap) / f : 0;
      } else {
        const i128 gap = lines[0].x0 - v;
        disp = gap < f ? d[0] * (f - gap) / f : 0;
      }
      disp = std::clamp(disp, -g, g);
      // Adding a half and shifting rounds to the nearest column, halves upward: 0.5 gives 1, −0.5
      // gives 0, −0.75 gives −1.
      const i128 s = std::clamp<i128>(i128{i} + ((disp + kHalf) >> 16), 0, i128{width} - 1);
      running = std::max(running, static_cast<std::uint32_t>(s));
      forward[i] = running;
    }
    // k carries over from one j to the next, which works because `forward` is sorted. For forward
    // 0, 0, 2, 3 the inverse is 1, 1, 2, 3. Columns before forward[0] get 0.
    std::uint32_t k = 0;
    for (std::uint32_t j = 0; j < width; ++j) {
      while (k + 1 < width && forward[k + 1] <= j) ++k;
      inverse[j] = k;
    }
  });
  return maps;
}

}  // namespace tunsel::fill
