// The content-aware growth of a raster (the mirrored one is in writer/content_aware_bleed.cpp).
#include "tunsel-pdf/impose/content_aware_bleed.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

namespace {

// Added for each column or row of sideways offset, and not scaled by the channel count. An offset
// therefore has to beat the straight match by more than 18 a step, so noise in a flat area does
// not bend the fit.
constexpr std::int64_t kOffsetPenalty = 18;
constexpr std::int64_t kSlopeLimit = 40;    // per channel: a fit's slope is kept
// Compared with the summed cost, not per channel. For grey the slope is dropped above 40 while the
// walk inside goes on up to 80; for RGB a cost of 100 keeps its slope for the streaks but gives
// the base fill no steps inside.
constexpr std::int64_t kFitCostLimit = 80;  // plain: the base fill follows the fit
constexpr std::int64_t kBaseLimit = 40;     // per channel: a base-fill candidate is taken
constexpr std::int64_t kStreakLimit = 80;   // per channel: a streak candidate is written
constexpr std::int64_t kMaxInside = 9;      // the furthest sample, rows (columns) inside

// How a border pixel continues into the next row or column inside. The cost includes the offset
// penalty, and the slope is the sideways shift, -2 to 2, for each step inward.
struct Fit {
  std::int64_t cost = 0;
  std::int64_t slope = 0;
};

struct Pixel {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

std::int64_t clamp(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return std::min(std::max(v, lo), hi);
}

// Holds a view of the raster, which must outlive the object, and the fits of all four sides. The
// two source methods read those fits, so prepare_fits has to run before them.
class Grower {
 public:
  Grower(std::span<const std::uint8_t> samples, std::int64_t w, std::int64_t h, std::int64_t bpp)
      : s_(samples), w_(w), h_(h), bpp_(bpp) {}

  std::int64_t distance(Pixel a, Pixel b) const {
    const std::uint8_t* p = at(a);
    const std::uint8_t* q = at(b);
    std::int64_t d = 0;
    for (std::int64_t c = 0; c < bpp_; ++c) d += std::abs(int{p[c]} - int{q[c]});
    return d;
  }

  // No bounds check is made here: callers clamp the coordinates, and build_content_aware_bleed
  // checks the raster length first.
  const std::uint8_t* at(Pixel p) const { return s_.data() + (p.y * w_ + p.x) * bpp_; }

  // Top (top = true) or bottom side, column x; used when h ≥ 2.
  Fit fit_top_bottom(std::int64_t x, bool top) const {
    const Pixel border{x, top ? 0 : h_ - 1};
    const std::int64_t inner = top ? 1 : h_ - 2;
    Fit best{0, 0};
    // The first offset is taken unconditionally and later ones need a strictly lower cost, so a
    // tie between -1 and 1 gives -1. Example in grey: if the pixel straight inside differs by 60
    // and the one at offset 1 matches, the costs are 60 and 18, and the slope is 1.
    for (std::int64_t i = -2; i <= 2; ++i) {
      const std::int64_t cost =
          distance(border, {clamp(x + i, 0, w_ - 1), inner}) + kOffsetPenalty * std::abs(i);
      if (i == -2 || cost < best.cost) best = {cost, i};
    }
    // A poor match loses its direction but keeps its cost, because top_bottom_source decides from
    // the cost whether to walk inside at all.
    if (best.cost > kSlopeLimit * bpp_) best.slope = 0;
    return best;
  }

  // The same search as fit_top_bottom with the axes swapped: the slope counts rows for each column
  // inside. It needs a width of at least 2, or the inner column would fall outside the raster.
  Fit fit_left_right(std::int64_t y, bool left) const {
    const Pixel border{left ? 0 : w_ - 1, y};
    const std::int64_t inner = left ? 1 : w_ - 2;
    Fit best{0, 0};
    for (std::int64_t i = -2; i <= 2; ++i) {
      const std::int64_t cost =
          distance(border, {inner, clamp(y + i, 0, h_ - 1)}) + kOffsetPenalty * std::abs(i);
      if (i == -2 || cost < best.cost) best = {cost, i};
    }
    if (best.cost > kSlopeLimit * bpp_) best.slope = 0;
    return best;
  }

  // Depth counts from 1 at the pixel touching the raster, so depth 1 repeats the border pixel
  // itself. With slope 1 and depth 4 the sample is three rows inside and three columns along. From
  // depth 11 on the sample stays at nine rows inside, or sooner in a low raster.
  Pixel top_bottom_source(std::int64_t x, std::int64_t depth, bool top) const {
    const Pixel border{x, top ? 0 : h_ - 1};
    if (h_ < 2) return border;
    const Fit fit = tb_fits_[top ? 0 : 1][x];
    const std::int64_t steps =
        fit.cost <= kFitCostLimit ? std::min({depth - 1, kMaxInside, h_ - 1}) : 0;
    const Pixel candidate{w_ < 2 ? 0 : clamp(x + fit.slope * steps, 0, w_ - 1),
                          top ? steps : h_ - 1 - steps};
    // A sample too unlike the border would show as a foreign patch in the bleed, so the border
    // pixel is repeated instead.
    return distance(candidate, border) <= kBaseLimit * bpp_ ? candidate : border;
  }

  Pixel left_right_source(std::int64_t y, std::int64_t depth, bool left) const {
    const Pixel border{left ? 0 : w_ - 1, y};
    if (w_ < 2) return border;
    const Fit fit = lr_fits_[left ? 0 : 1][y];
    const std::int64_t steps =
        fit.cost <= kFitCostLimit ? std::min({depth - 1, kMaxInside, w_ - 1}) : 0;
    const Pixel candidate{left ? steps : w_ - 1 - steps,
                          h_ < 2 ? 0 : clamp(y + fit.slope * steps, 0, h_ - 1)};
    return distance(candidate, border) <= kBaseLimit * bpp_ ? candidate : border;
  }

  // Fills one fit per column for top and bottom and one per row for left and right, with index 0
  // for top and left. A raster one pixel high or wide has no inner line to compare with, so that
  // axis keeps zero fits.
  void prepare_fits() {
    for (int side = 0; side < 2; ++side) {
      tb_fits_[side].assign(static_cast<std::size_t>(w_), Fit{});
      lr_fits_[side].assign(static_cast<std::size_t>(h_), Fit{});
      if (h_ >= 2) {
        for (std::int64_t x = 0; x < w_; ++x) tb_fits_[side][x] = fit_top_bottom(x, side == 0);
      }
      if (w_ >= 2) {
        for (std::int64_t y = 0; y < h_; ++y) lr_fits_[side][y] = fit_left_right(y, side == 0);
      }
    }
  }

  const Fit& tb_fit(std::int64_t x, bool top) const { return tb_fits_[top ? 0 : 1][x]; }
  const Fit& lr_fit(std::int64_t y, bool left) const { return lr_fits_[left ? 0 : 1][y]; }
  std::int64_t width() const { return w_; }
  std::int64_t height() const { return h_; }
  std::int64_t bpp() const { return bpp_; }

 private:
  std::span<const std::uint8_t> s_;
  std::int64_t w_, h_, bpp_;
  std::vector<Fit> tb_fits_[2];
  std::vector<Fit> lr_fits_[2];
};

}  // namespace

std::expected<RasterBleedSize, std::string> raster_bleed_size(std::uint64_t width,
                                                              std::uint64_t height,
                                                              RasterColor color,
                                                              const RasterMargins& margins) {
  using u128 = unsigned __int128;
  const std::uint64_t bpp = color == RasterColor::Rgb ? 3 : 1;
  // Widened before the margins are added, so a width near the top of the 64-bit range cannot wrap
  // in the sum.
  const u128 w = u128{width} + margins.left + margins.right;
  const u128 h = u128{height} + margins.top + margins.bottom;
  const u128 bytes = w * h * bpp;
  if (bytes > limits::kMaxRasterBleedBytes) {
    return std::unexpected(
        fmt::format("Raster bleed of {} + {} + {} by {} + {} + {} pixels exceeds the 1 GiB limit.",
                    width, margins.left, margins.right, height, margins.top, margins.bottom));
  }
  return RasterBleedSize{static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h),
                         static_cast<std::uint64_t>(bytes)};
}

std::expected<std::vector<std::uint8_t>, std::string> build_content_aware_bleed(
    std::span<const std::uint8_t> samples, std::uint64_t width, std::uint64_t height,
    RasterColor color, const RasterMargins& margins) {
  if (width == 0 || height == 0) {
    return std::unexpected(std::string("Cannot build content-aware bleed for an empty raster."));
  }
  const std::uint64_t bpp = color == RasterColor::Rgb ? 3 : 1;
  const unsigned __int128 expected = static_cast<unsigned __int128>(width) * height * bpp;
  // The samples are read by raw offset later, so the length must match exactly: 10 by 10 RGB
  // pixels need 300 bytes.
  if (expected != samples.size()) {
    return std::unexpected(fmt::format("Raster data length mismatch: expected {} bytes, got {}.",
                                       static_cast<std::uint64_t>(expected), samples.size()));
  }
  // With no margins the raster is returned as a copy, without passing the size limit below.
  if (margins.left == 0 && margins.right == 0 && margins.top == 0 && margins.bottom == 0) {
    return std::vector<std::uint8_t>(samples.begin(), samples.end());
  }
  auto size = raster_bleed_size(width, height, color, margins);
  if (!size) return std::unexpected(size.error());
  const auto w = static_cast<std::int64_t>(width);
  const auto h = static_cast<std::int64_t>(height);
  const auto left = static_cast<std::int64_t>(margins.left);
  const auto top = static_cast<std::int64_t>(margins.top);
  const auto out_w = static_cast<std::int64_t>(size->width);
  const auto out_h = static_cast<std::int64_t>(size->height);
  const auto B = static_cast<std::int64_t>(bpp);
  Grower g(samples, w, h, B);
  g.prepare_fits();
  std::vector<std::uint8_t> out(size->bytes, 0);
  // X and Y are output coordinates, margins included, while p is a raster coordinate. Mixing the
  // two shifts the copy by the margin.
  auto put = [&](std::int64_t X, std::int64_t Y, Pixel p) {
    std::memcpy(out.data() + (Y * out_w + X) * B, g.at(p), bpp);
  };

  // Base fill: every outside pixel copies one raster pixel.
  for (std::int64_t Y = 0; Y < out_h; ++Y) {
    const bool above = Y < top;
    const bool below = Y >= top + h;
    // E and d are distances from the raster counted from 1, and 0 level with it. With a top margin
    // of 5, row 4 has E = 1 and row 0 has E = 5.
    const std::int64_t E = above ? top - Y : (below ? Y - top - h + 1 : 0);
    // The raster row nearest to a corner area; it is used just for the corners.
    const std::int64_t F = above ? 0 : h - 1;
    for (std::int64_t X = 0; X < out_w; ++X) {
      const bool is_left = X < left;
      const bool is_right = X >= left + w;
      const std::int64_t d = is_left ? left - X : (is_right ? X - left - w + 1 : 0);
      Pixel p;
      if (!above && !below) {
        if (!is_left && !is_right) continue;  // the centre is copied last
        p = g.left_right_source(Y - top, d, is_left);
      } else if (!is_left && !is_right) {
        p = g.top_bottom_source(X - left, E, above);
      } else {
        const std::int64_t border_column = is_left ? 0 : w - 1;
        // In a corner the side that is further away decides: further left or right than up or down
        // continues the corner row's side fill, and the reverse continues the corner column's
        // fill.
        if (E < d) {
          p = g.left_right_source(F, d, is_left);
        } else if (d < E) {
          p = g.top_bottom_source(border_column, E, above);
        } else {
          // On the diagonal the column comes from the side fill and the row from the top or bottom
          // fill. At distance 3 with both samples accepted and no slope, a top left corner reads
          // pixel (2, 2).
          p = {g.left_right_source(F, d, is_left).x,
               g.top_bottom_source(border_column, E, above).y};
        }
      }
      put(X, Y, p);
    }
  }

  // Streaks: slanted edges continued diagonally, top, bottom, left, right.
  for (const bool top_side : {true, false}) {
    const std::int64_t count = top_side ? top : static_cast<std::int64_t>(margins.bottom);
    if (count == 0 || h < 2) continue;
    for (std::int64_t x = 0; x < w; ++x) {
      // A straight fit needs no streak, since the base fill already continues it straight out.
      const std::int64_t slope = g.tb_fit(x, top_side).slope;
      if (slope == 0) continue;
      const Pixel border{x, top_side ? 0 : h - 1};
      for (std::int64_t v = 1; v <= count; ++v) {
        const std::int64_t steps = std::min({v - 1, kMaxInside, h - 1});
        const Pixel candidate{w < 2 ? 0 : clamp(x + slope * steps, 0, w - 1),
                              top_side ? steps : h - 1 - steps};
        // This limit is twice that of the base fill, so a streak can carry on where the base fill
        // fell back to the border. A rejected sample leaves the base fill in place and the streak
        // goes on with the next step.
        if (g.distance(candidate, border) > kStreakLimit * B) continue;
        // The target moves against the slope, because the line that runs one way inside runs the
        // other way outside. For x = 10 and slope 1, v = 3 copies pixel (12, 2) to column 7, three
        // rows above the raster.
        const std::int64_t t = x - slope * v;
        // Targets beyond the raster's columns are dropped, so the corners keep their base fill.
        if (t < 0 || t >= w) continue;
        put(left + t, top_side ? top - v : top + h - 1 + v, candidate);
      }
    }
  }
  // The same for the sides, with rows and columns swapped. Where two streaks meet on a pixel the
  // later row wins, and steps of slope 2 leave gaps that show the base fill, so this has to run
  // after it.
  for (const bool left_side : {true, false}) {
    const std::int64_t count = left_side ? left : static_cast<std::int64_t>(margins.right);
    if (count == 0 || w < 2) continue;
    for (std::int64_t y = 0; y < h; ++y) {
      const std::int64_t slope = g.lr_fit(y, left_side).slope;
      if (slope == 0) continue;
      const Pixel border{left_side ? 0 : w - 1, y};
      for (std::int64_t v = 1; v <= count; ++v) {
        const std::int64_t steps = std::min({v - 1, kMaxInside, w - 1});
        const Pixel candidate{left_side ? steps : w - 1 - steps,
                              h < 2 ? 0 : clamp(y + slope * steps, 0, h - 1)};
        if (g.distance(candidate, border) > kStreakLimit * B) continue;
        const std::int64_t t = y - slope * v;
        if (t < 0 || t >= h) continue;
        put(left_side ? left - v : left + w - 1 + v, top + t, candidate);
      }
    }
  }

  // The base fill skipped the centre, so these rows put the source pixels there unchanged.
  for (std::int64_t y = 0; y < h; ++y) {
    std::memcpy(out.data() + ((top + y) * out_w + left) * B, samples.data() + y * w * B,
                static_cast<std::size_t>(w * B));
  }
  return out;
}

}  // namespace tunsel::pdf::impose
