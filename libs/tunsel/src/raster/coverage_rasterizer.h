// Exact-area coverage of polygons over a window of tile pixels.
//
// Line segments in tile pixels are accumulated as signed area into a per-row accumulation
// buffer: a segment piece inside pixel column i with height h adds h × (i + 1 − xmid) to
// column i and h × (xmid − i) to column i + 1, so the running sum of a row is the signed
// covered area of every pixel (the integral of the winding number over it). Columns that no
// segment touched are block-filled with the running value. Only the window is written.
//
// A shape's edges are kept until write_mask, which accumulates them a strip of kStripRows rows
// at a time, edge after edge in the order they came: every cell gets the same sums in the same
// order as with an accumulator for the whole tile, which a shape of more than kMaxKeptEdges
// edges uses (made on first need). Every render worker has a rasteriser, and the whole-tile
// accumulator is half a megabyte of doubles.
//
// The buffers are reused for every shape; a warm rasteriser allocates nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry/geometry.h"
#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"

namespace tunsel {

// Curves are flattened to chords that stay within this distance (device pixels) of the curve.
// A chord that strays d from its arc moves the area of an edge pixel by up to about d: a
// curved edge pixel stays within 17 of 255 steps of its exact area. The chord count grows
// with the inverse square root of the tolerance, and text is mostly curves: at 1/320 of a
// pixel, cutting glyphs into chords was a fifth of a text page's render.
inline constexpr double kFlattenTolerance = 1.0 / 16.0;

// How accumulated area becomes a byte.
struct CoverageRule {
  FillRule fill_rule = FillRule::NonZero;
  bool aliased = false;        // every byte becomes 0 or 255
  std::uint8_t threshold = 1;  // aliased: a byte ≥ threshold becomes 255
};

// The byte of accumulated signed area v: non-zero min(|v|, 1), even-odd |v − 2⌊v/2 + 1/2⌋|,
// then truncate(min(value × 255 + 0.5, 255)), then the threshold rule when aliased.
inline std::uint8_t coverage_byte(double v, const CoverageRule& rule) {
  double value = rule.fill_rule == FillRule::NonZero
                     ? std::min(std::fabs(v), 1.0)
                     : std::fabs(v - 2.0 * std::floor(v * 0.5 + 0.5));
  if (!(value >= 0.0)) value = 0.0;  // not a number
  const auto byte = static_cast<std::uint8_t>(std::min(value * 255.0 + 0.5, 255.0));
  if (rule.aliased) return byte >= rule.threshold ? 255 : 0;
  return byte;
}

class CoverageRasterizer {
 public:
  // Rows accumulated at once while edges are kept.
  static constexpr std::uint32_t kStripRows = 32;
  // Edges a shape keeps before it is accumulated over the whole tile as they come.
  static constexpr std::size_t kMaxKeptEdges = 4096;

  // Buffers for windows of up to side × side pixels.
  explicit CoverageRasterizer(std::uint32_t side);

  std::uint32_t side() const { return side_; }

  // Starts a shape over `window` (inside the tile). Forgets any earlier segments.
  void begin(PixelRect window);

  // Until write_mask, keeps only the window's rows [y0, y1) (window rows): segments add to
  // no other row and write_mask writes no other. The rows kept get exactly the bytes they
  // would get with every row kept. begin() keeps every row again.
  void keep_rows(std::uint32_t y0, std::uint32_t y1);

  // One edge from p0 to p1 in tile pixels. Segments that are not finite are ignored; parts
  // left of the window count at its left edge, parts right of it, above or below it not at all.
  void add_line(Point p0, Point p1);

  // Edges handed to add_line since the rasteriser was made (the work a shape cost).
  std::uint64_t lines_added() const { return lines_added_; }
  // True once a shape had more than kMaxKeptEdges edges within the window.
  bool has_tile_accumulator() const { return !tile_acc_.empty(); }

  // Every subpath of `path` (closed implicitly) mapped through `m` into tile pixels, curves
  // flattened to kFlattenTolerance.
  void add_path(const Path& path, const Affine& m);

  // Writes the window's coverage into `mask` (row stride `stride`) and clears the
  // accumulation for the next shape. Bytes outside the window (or its rows kept) are not
  // touched.
  void write_mask(std::uint8_t* mask, std::size_t stride, const CoverageRule& rule);

 private:
  // One edge in window coordinates, y0 < y1, with its slope and its direction (±1).
  struct Edge {
    double x0, y0, y1, dxdy, dir;
  };
  // Buffers of rows [0, rows) of the accumulation, indexed from `first`.
  struct Rows {
    double* acc;
    std::uint64_t* touched;
    std::uint32_t first;
  };
  // The edge's extent within the window, ys to ye, and the rows [first, end) of
  // [row_begin, row_end) that it adds to.
  struct EdgeRows {
    double ys, ye;
    std::uint32_t first, end;
  };
  EdgeRows edge_rows(const Edge& edge, std::uint32_t row_begin, std::uint32_t row_end) const;
  void add_edge_rows(const Edge& edge, std::uint32_t row_begin, std::uint32_t row_end,
                     const Rows& rows);
  void add_row_piece(double* acc, std::uint64_t* touched, double xa, double xb, double h);
  void add_cells(double* acc, std::uint64_t* touched, double xa, double xb, double h);
  void add_curve_chords(const Point* ctrl, int order);
  // Moves the kept edges into the whole-tile accumulator, which the shape uses from then on.
  void spill_to_tile();
  // The strips (of the rows kept) an edge adds to, first to last; first > last when none.
  struct StripSpan {
    std::uint32_t first, last;
  };
  StripSpan strip_span(const Edge& edge) const;
  // Lists the kept edges by strip (strip_starts_, strip_edges_).
  void list_strip_edges();
  // Writes rows [row_begin, row_end) of `rows` into the mask and clears them.
  void write_rows(const Rows& rows, std::uint32_t row_begin, std::uint32_t row_end,
                  std::uint8_t* mask, std::size_t stride, const CoverageRule& rule);

  std::uint32_t side_;
  std::uint64_t lines_added_ = 0;
  std::size_t acc_stride_;      // side + 2 values per row
  std::size_t touched_stride_;  // 64-bit words per row
  PixelRect window_;
  double width_ = 0;  // window width as f64
  double height_ = 0;
  std::uint32_t first_row_ = 0;  // the rows kept
  std::uint32_t end_row_ = 0;
  // f64: the sums must not depend on where a tile starts.
  std::vector<double> strip_acc_;  // kStripRows rows
  std::vector<std::uint64_t> strip_touched_;
  std::vector<Edge> edges_;  // the shape's edges while it keeps them
  // Where strip s's edges start in strip_edges_ (indices into edges_, in their order).
  std::vector<std::uint32_t> strip_starts_;
  std::vector<std::uint32_t> strip_edges_;
  std::vector<std::uint32_t> strip_fill_;
  bool on_tile_ = false;          // the shape accumulates into the whole-tile buffers
  std::vector<double> tile_acc_;  // side rows; empty until a shape needs them
  std::vector<std::uint64_t> tile_touched_;
};

}  // namespace tunsel
