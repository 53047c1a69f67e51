/*
 * Rasterises filled paths to coverage bytes by signed area: each edge adds its height, split by x,
 * to per-row accumulators, and a running sum along a row gives each pixel's winding area, which
 * the fill rule turns into a byte. A shape goes through begin, optionally keep_rows, then add_path
 * or add_line, then write_mask. Edges wait in a list and are worked off in strips of rows at the
 * end; when the list grows too long, they go into accumulators for the whole tile instead.
 * Accumulators must be all zero between shapes.
 */
#include "raster/coverage_rasterizer.h"

#include <bit>
#include <cstring>

#include "raster/curve_flatten.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// Both ends are included. write_rows reads and clears marked columns alone, so a cell that is
// added to but not marked would be missing from this shape and leak into a later one.
void mark_columns(std::uint64_t* touched, std::uint32_t first, std::uint32_t last) {
  for (std::uint32_t c = first; c <= last; ++c) touched[c >> 6] |= std::uint64_t{1} << (c & 63);
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// The stride exceeds `side` because a piece in the last column also adds to the column on its
// right. Side 256 gives 258 columns and 5 words of marks.
CoverageRasterizer::CoverageRasterizer(std::uint32_t side)
    : side_(side),
      acc_stride_(std::size_t{side} + 2),
      touched_stride_((std::size_t{side} + 2 + 63) / 64),
      strip_acc_(acc_stride_ * kStripRows, 0.0),
      strip_touched_(touched_stride_ * kStripRows, 0) {}

void CoverageRasterizer::begin(PixelRect window) {
  // write_mask leaves the buffers clear; a shape that was begun and never written is wiped.
  edges_.clear();
  // The strip accumulators are filled and emptied within write_mask, so only the tile can hold
  // leftovers. This runs before window_ changes, as the old height bounds the rows to wipe.
  if (on_tile_) {
    for (std::uint32_t row = 0; row < window_.height(); ++row) {
      std::uint64_t* t = &tile_touched_[row * touched_stride_];
      if (std::any_of(t, t + touched_stride_, [](std::uint64_t w) { return w != 0; })) {
        std::fill_n(&tile_acc_[row * acc_stride_], acc_stride_, 0.0);
        std::fill_n(t, touched_stride_, 0);
      }
    }
    on_tile_ = false;
  }
  window.x1 = std::min(window.x1, side_);
  window.y1 = std::min(window.y1, side_);
  if (window.empty()) window = {};
  window_ = window;
  width_ = window.width();
  height_ = window.height();
  first_row_ = 0;
  end_row_ = window.height();
}

// Rows count from the window's top. Call it after begin, which resets the range to the whole
// window, and before adding lines, since add_line drops edges by this range.
void CoverageRasterizer::keep_rows(std::uint32_t y0, std::uint32_t y1) {
  first_row_ = std::min(y0, window_.height());
  end_row_ = std::clamp(y1, first_row_, window_.height());
}

void CoverageRasterizer::add_line(Point p0, Point p1) {
  // Counted before the rejections, so dropped and horizontal lines are included.
  ++lines_added_;
  if (!finite(p0) || !finite(p1) || window_.empty()) return;
  double x0 = p0.x - window_.x0, y0 = p0.y - window_.y0;
  double x1 = p1.x - window_.x0, y1 = p1.y - window_.y0;
  // A horizontal line adds no signed height, and leaving here keeps the slope's divisor above 0.
  if (y0 == y1) return;
  // Edges are stored top to bottom; `dir` remembers the original direction, so that opposite
  // windings cancel in the running sum.
  double dir = 1.0;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1.0;
  }
  // An edge left of the window is not rejected: it counts for every pixel to its right in its
  // rows.
  if (y1 <= 0.0 || y0 >= height_) return;
  if (y1 <= first_row_ || y0 >= end_row_) return;  // no row kept sees it
  if (x0 >= width_ && x1 >= width_) return;        // only pixels right of the window would see it
  const Edge edge{x0, y0, y1, (x1 - x0) / (y1 - y0), dir};
  if (on_tile_) {
    add_edge_rows(edge, first_row_, end_row_, {tile_acc_.data(), tile_touched_.data(), 0});
    return;
  }
  edges_.push_back(edge);
  if (edges_.size() > kMaxKeptEdges) spill_to_tile();
}

// The tile buffers are allocated at the first spill and reused. Edges are replayed in the order
// they came, as the strips do, so each cell gets the same floating-point sum by either route.
void CoverageRasterizer::spill_to_tile() {
  if (tile_acc_.empty()) {
    tile_acc_.assign(acc_stride_ * side_, 0.0);
    tile_touched_.assign(touched_stride_ * side_, 0);
  }
  const Rows rows{tile_acc_.data(), tile_touched_.data(), 0};
  for (const Edge& edge : edges_) add_edge_rows(edge, first_row_, end_row_, rows);
  edges_.clear();
  on_tile_ = true;
}

CoverageRasterizer::EdgeRows CoverageRasterizer::edge_rows(const Edge& edge,
                                                           std::uint32_t row_begin,
                                                           std::uint32_t row_end) const {
  // For example, y 2.5 to 4.2 gives rows [2, 5), which then receive heights 0.5, 1 and 0.2. When
  // the edge misses the asked rows, `first` is not below `end`.
  const double ys = std::max(edge.y0, 0.0);
  const double ye = std::min(edge.y1, height_);
  return {ys, ye, std::max(static_cast<std::uint32_t>(ys), row_begin),
          std::min(static_cast<std::uint32_t>(std::ceil(ye)), row_end)};
}

void CoverageRasterizer::add_edge_rows(const Edge& edge, std::uint32_t row_begin,
                                       std::uint32_t row_end, const Rows& rows) {
  const auto [ys, ye, first_row, end_row] = edge_rows(edge, row_begin, row_end);
  for (std::uint32_t row = first_row; row < end_row; ++row) {
    const double ya = std::max(ys, static_cast<double>(row));
    const double yb = std::min(ye, static_cast<double>(row) + 1.0);
    if (yb <= ya) continue;
    // Computed from the edge's start for each row, not stepped, so the result does not depend on
    // the row where a strip begins.
    const double xa = edge.x0 + (ya - edge.y0) * edge.dxdy;
    const double xb = edge.x0 + (yb - edge.y0) * edge.dxdy;
    const std::size_t r = row - rows.first;
    add_row_piece(rows.acc + r * acc_stride_, rows.touched + r * touched_stride_, xa, xb,
                  edge.dir * (yb - ya));
  }
}

void CoverageRasterizer::add_row_piece(double* acc, std::uint64_t* touched, double xa, double xb,
                                       double h) {
  if (xa > xb) std::swap(xa, xb);  // the area right of a piece does not depend on its x order
  if (xa >= width_) return;
  if (xb <= 0.0) {  // wholly left of the window: its whole height counts from column 0 on
    acc[0] += (h);
    mark_columns(touched, 0, 0);
    return;
  }
  // The piece is straight, so its height spreads evenly over its x extent: the part left of
  // the window counts at column 0, the part right of it nowhere.
  const double span = xb - xa;
  // In both branches the piece has ends on either side of a window border, so span is above 0.
  // With width 2, x -1 to 3 and h 1, a quarter goes to column 0, a quarter is dropped, and 0.5 is
  // left for x 0 to 2.
  if (xa < 0.0) {
    const double left = h * (-xa) / span;
    acc[0] += (left);
    mark_columns(touched, 0, 0);
    const double right = xb > width_ ? h * (xb - width_) / span : 0.0;
    h -= left + right;
    xa = 0.0;
  } else if (xb > width_) {
    h -= h * (xb - width_) / span;
  }
  xb = std::min(xb, width_);
  add_cells(acc, touched, xa, xb, h);
}

// Needs 0 <= xa < width_ and xa <= xb <= width_. A piece of height h gives its own column the area
// to its right and the next column the rest: a vertical one at x 2.25 with h 1 adds 0.75 to column
// 2 and 0.25 to column 3, so the running sum reads 0.75, then 1.
void CoverageRasterizer::add_cells(double* acc, std::uint64_t* touched, double xa, double xb,
                                   double h) {
  const auto first = static_cast<std::uint32_t>(xa);
  std::uint32_t last = first;
  // An end exactly on a column border stays in the column before it: 2.5 to 4.0 ends in column 3.
  if (xb > xa) last = std::max(first, static_cast<std::uint32_t>(std::ceil(xb)) - 1);
  if (first == last) {
    const double xm = 0.5 * (xa + xb) - first;
    acc[first] += (h * (1.0 - xm));
    acc[first + 1] += (h * xm);
    mark_columns(touched, first, first + 1);
    return;
  }
  // With x 1.5 to 3 and h 0.75, per_x is 0.5: column 1 takes a part of 0.25 and column 2 one of
  // 0.5, and the running sum over columns 1 to 3 is 0.0625, 0.5, 0.75.
  const double per_x = h / (xb - xa);
  double x = xa;
  for (std::uint32_t c = first; c <= last; ++c) {
    const double xe = std::min(xb, static_cast<double>(c) + 1.0);
    const double part = per_x * (xe - x);
    const double xm = 0.5 * (x + xe) - c;
    acc[c] += (part * (1.0 - xm));
    acc[c + 1] += (part * xm);
    x = xe;
  }
  mark_columns(touched, first, last + 1);
}

void CoverageRasterizer::add_curve_chords(const Point* ctrl, int order) {
  // Work in window coordinates for the quick rejections.
  const double ox = window_.x0, oy = window_.y0;
  const double top = first_row_, bottom = end_row_;  // of the rows kept
  bool above = true, below = true, right = true, left = true;
  // Testing the control points is enough, as a Bézier curve stays inside their hull.
  for (int k = 0; k <= order; ++k) {
    const double x = ctrl[k].x - ox, y = ctrl[k].y - oy;
    above = above && y <= top;
    below = below && y >= bottom;
    right = right && x >= width_;
    left = left && x <= 0.0;
  }
  if (above || below || right) return;  // no pixel of the window sees any part of it
  if (left) {
    // Left of the window only the net crossing at each height counts, which the chord has.
    add_line(ctrl[0], ctrl[order]);
    return;
  }
  const std::uint32_t n =
      curve_chord_count(ctrl, order, kFlattenTolerance, limits::kMaxCurveChords);
  Point prev = ctrl[0];
  for (std::uint32_t j = 1; j <= n; ++j) {
    Point p = curve_point(ctrl, order, static_cast<double>(j) / n);
    // The exact end point makes neighbouring segments meet; a gap in height would leave winding
    // that runs on to the right edge of the row.
    if (j == n) p = ctrl[order];
    add_line(prev, p);
    prev = p;
  }
}

// Every subpath is closed, by its own Close or by a line back to `start`, because the running sum
// relies on closed outlines.
void CoverageRasterizer::add_path(const Path& path, const Affine& m) {
  const std::size_t point_count = path.points.size();
  std::size_t pi = 0;
  Point start, current;
  bool open = false;
  for (PathVerb verb : path.verbs) {
    const std::size_t need = verb == PathVerb::MoveTo || verb == PathVerb::LineTo ? 1
                             : verb == PathVerb::QuadTo                           ? 2
                             : verb == PathVerb::CubicTo                          ? 3
                                                                                  : 0;
    if (pi + need > point_count) break;  // a malformed path ends where its points end
    switch (verb) {
      case PathVerb::MoveTo:
        if (open) add_line(current, start);
        start = current = m.apply(path.points[pi]);
        open = true;
        break;
      case PathVerb::LineTo: {
        const Point p = m.apply(path.points[pi]);
        // With no subpath open, a line only sets the start point and adds no edge.
        if (open)
          add_line(current, p);
        else
          start = p;
        current = p;
        open = true;
        break;
      }
      case PathVerb::QuadTo:
      case PathVerb::CubicTo: {
        Point ctrl[4];
        ctrl[0] = open ? current : m.apply(path.points[pi]);
        if (!open) start = ctrl[0];
        for (std::size_t k = 0; k < need; ++k) ctrl[k + 1] = m.apply(path.points[pi + k]);
        add_curve_chords(ctrl, static_cast<int>(need));
        current = ctrl[need];
        open = true;
        break;
      }
      case PathVerb::Close:
        if (open) add_line(current, start);
        // `open` stays set, so a following LineTo continues from the start point; a second closing
        // line then has no height and is dropped.
        current = start;
        break;
    }
    pi += need;
  }
  if (open) add_line(current, start);
}

// `mask` is addressed in tile coordinates, and only the window's columns in the kept rows are
// written.
void CoverageRasterizer::write_mask(std::uint8_t* mask, std::size_t stride,
                                    const CoverageRule& rule) {
  if (on_tile_) {
    write_rows({tile_acc_.data(), tile_touched_.data(), 0}, first_row_, end_row_, mask, stride,
               rule);
  } else if (end_row_ - first_row_ <= kStripRows) {
    const Rows strip{strip_acc_.data(), strip_touched_.data(), first_row_};
    for (const Edge& edge : edges_) add_edge_rows(edge, first_row_, end_row_, strip);
    write_rows(strip, first_row_, end_row_, mask, stride, rule);
  } else {
    // Several strips share one small buffer in turn, which works because write_rows leaves it
    // zero.
    list_strip_edges();
    for (std::uint32_t s = 0; s + 1 < strip_starts_.size(); ++s) {
      const std::uint32_t top = first_row_ + s * kStripRows;
      const std::uint32_t bottom = std::min(top + kStripRows, end_row_);
      const Rows strip{strip_acc_.data(), strip_touched_.data(), top};
      for (std::uint32_t k = strip_starts_[s]; k < strip_starts_[s + 1]; ++k)
        add_edge_rows(edges_[strip_edges_[k]], top, bottom, strip);
      write_rows(strip, top, bottom, mask, stride, rule);
    }
  }
  // The empty window makes add_line ignore anything that comes before the next begin.
  edges_.clear();
  on_tile_ = false;
  window_ = {};
  width_ = height_ = 0;
  first_row_ = end_row_ = 0;
}

CoverageRasterizer::StripSpan CoverageRasterizer::strip_span(const Edge& edge) const {
  const EdgeRows rows = edge_rows(edge, first_row_, end_row_);
  // First above last, so the loops over this span do not run.
  if (rows.first >= rows.end) return {1, 0};
  return {(rows.first - first_row_) / kStripRows, (rows.end - 1 - first_row_) / kStripRows};
}

void CoverageRasterizer::list_strip_edges() {
  // Each edge in the list of every strip it reaches, in the order the edges came: a counting
  // sort by strip.
  const std::uint32_t strips = (end_row_ - first_row_ + kStripRows - 1) / kStripRows;
  strip_starts_.assign(std::size_t{strips} + 1, 0);
  for (const Edge& edge : edges_) {
    const StripSpan span = strip_span(edge);
    // Counting one slot ahead lets the prefix sum yield start offsets: counts 2, 0, 3 become 0, 2,
    // 2, 5.
    for (std::uint32_t s = span.first; s <= span.last; ++s) ++strip_starts_[s + 1];
  }
  for (std::uint32_t s = 0; s < strips; ++s) strip_starts_[s + 1] += strip_starts_[s];
  strip_edges_.resize(strip_starts_[strips]);
  // A separate write cursor per strip, as write_mask still needs the starts.
  strip_fill_.assign(strip_starts_.begin(), strip_starts_.end() - 1);
  for (std::uint32_t i = 0; i < edges_.size(); ++i) {
    const StripSpan span = strip_span(edges_[i]);
    for (std::uint32_t s = span.first; s <= span.last; ++s) strip_edges_[strip_fill_[s]++] = i;
  }
}

void CoverageRasterizer::write_rows(const Rows& rows, std::uint32_t row_begin,
                                    std::uint32_t row_end, std::uint8_t* mask, std::size_t stride,
                                    const CoverageRule& rule) {
  const std::uint32_t w = window_.width();
  const std::uint8_t outside = coverage_byte(0.0, rule);
  for (std::uint32_t row = row_begin; row < row_end; ++row) {
    double* acc = rows.acc + (row - rows.first) * acc_stride_;
    std::uint64_t* touched = rows.touched + (row - rows.first) * touched_stride_;
    std::uint8_t* out = mask + (std::size_t{window_.y0} + row) * stride + window_.x0;
    double sum = 0.0;
    std::uint8_t fill = outside;
    std::uint32_t next = 0;  // first column not yet written
    for (std::size_t wi = 0; wi < touched_stride_; ++wi) {
      std::uint64_t bits = touched[wi];
      touched[wi] = 0;
      // Lowest bit first, hence left to right, as the running sum requires.
      while (bits != 0) {
        const auto c = static_cast<std::uint32_t>(wi * 64 + std::countr_zero(bits));
        bits &= bits - 1;
        if (c >= w) {  // columns right of the window only collect area
          // Cleared even though it is never summed, so that the next user of the row finds zeros.
          acc[c] = 0.0;
          continue;
        }
        // Unmarked columns change nothing in the sum, so they repeat the last byte: with marks at
        // 3, 4 and 20, columns 5 to 19 take column 4's byte.
        if (c > next) std::memset(out + next, fill, c - next);
        sum += acc[c];
        acc[c] = 0.0;
        fill = coverage_byte(sum, rule);
        out[c] = fill;
        next = c + 1;
      }
    }
    // Fills the rest of the row, or all of it with the byte for zero coverage when nothing was
    // marked.
    if (next < w) std::memset(out + next, fill, w - next);
  }
}

}  // namespace tunsel
