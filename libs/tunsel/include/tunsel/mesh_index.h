// A uniform grid over the triangles of a mesh shading, so that finding the triangle that holds
// a point visits only the few triangles near it instead of the whole mesh.
//
// Built once at recording and immutable afterwards: render workers share it read-only. Cell
// membership is conservative: a triangle is listed in every cell that a point accepted by
// `triangle_weights` (its edge tolerance and floating-point rounding included) can fall in,
// so a search through the grid finds exactly the triangle that a search of the whole mesh,
// newest first, finds.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/shading_paint.h"

namespace tunsel {

// A triangle made ready for many inclusion tests: the terms of its barycentric weights that do
// not depend on the point. `weights` gives, bit for bit, what `triangle_weights` gives.
class TriangleFrame {
 public:
  explicit TriangleFrame(const TriangleCorners& tri)
      : cx_(tri[2].x),
        cy_(tri[2].y),
        ex0_(tri[1].y - tri[2].y),
        ey0_(tri[2].x - tri[1].x),
        ex1_(tri[2].y - tri[0].y),
        ey1_(tri[0].x - tri[2].x),
        det_(ex0_ * (tri[0].x - tri[2].x) + ey0_ * (tri[0].y - tri[2].y)) {}

  // Barycentric weights of `p` in the triangle; none when it lies outside (beyond a tolerance
  // of 1e-9, so that a point on an edge shared by two triangles belongs to both) or the
  // triangle is degenerate.
  std::optional<std::array<double, 3>> weights(Point p) const {
    if (!(det_ != 0) || !std::isfinite(det_)) return std::nullopt;
    const double dx = p.x - cx_, dy = p.y - cy_;
    const double w0 = (ex0_ * dx + ey0_ * dy) / det_;
    const double w1 = (ex1_ * dx + ey1_ * dy) / det_;
    const double w2 = 1 - w0 - w1;
    constexpr double kEdge = -1e-9;
    if (w0 < kEdge || w1 < kEdge || w2 < kEdge) return std::nullopt;
    return std::array<double, 3>{w0, w1, w2};
  }

 private:
  double cx_, cy_;
  double ex0_, ey0_, ex1_, ey1_;
  double det_;
};

// Barycentric weights of `p` in the triangle (TriangleFrame::weights). The one inclusion test
// of mesh shadings.
inline std::optional<std::array<double, 3>> triangle_weights(const TriangleCorners& tri, Point p) {
  return TriangleFrame(tri).weights(p);
}

// Where `triangle_weights` can accept points of a triangle.
struct TriangleReach {
  enum class Kind : std::uint8_t {
    Never,     // degenerate: no point is accepted
    Box,       // every accepted point lies in `box`
    Anywhere,  // too thin, too small or too far out to bound: accepted points may lie anywhere
  };
  Kind kind = Kind::Never;
  Rect box;  // Box: the triangle's bounding box grown by the tolerance and the rounding error
};

TriangleReach triangle_reach(const TriangleCorners& tri);

// The work of mesh searches and mesh painting, counted by whoever asks for it.
struct MeshWork {
  std::uint64_t triangle_visits = 0;  // inclusion tests run
  std::uint64_t candidates = 0;       // triangles taken from the grid for a region
  std::uint64_t pixels = 0;           // covered pixels the mesh painter looked at
};

struct MeshHit {
  std::uint32_t triangle = 0;
  std::array<double, 3> weights{};
};

// The newest triangle (highest index) that holds `p`, by testing every triangle: the reference
// the grid must agree with, and the search for points the grid cannot place.
std::optional<MeshHit> find_triangle_linear(const MeshStore& triangles, Point p,
                                            MeshWork* work = nullptr);

class MeshIndex {
 public:
  // The grid of `triangles`, at most limits::kMaxMeshIndexCells cells and
  // limits::kMaxMeshIndexEntries listed triangles (a grid that would hold more is made coarser).
  static std::shared_ptr<const MeshIndex> build(const MeshStore& triangles);

  // The same answer as find_triangle_linear over the triangles the index was built from,
  // visiting only the triangles listed in the point's cell and those that reach anywhere.
  std::optional<MeshHit> find(const MeshStore& triangles, Point p, MeshWork* work = nullptr) const;

  // Into `out`, emptied first: every triangle that can accept a point of `region` (shading
  // space), each once, newest first. False when the region cannot be placed on the grid (a
  // coordinate not finite or too far out); `out` is then empty and the caller must search
  // point by point.
  bool candidates(const Rect& region, std::vector<std::uint32_t>& out) const;

  std::uint32_t columns() const { return nx_; }
  std::uint32_t rows() const { return ny_; }
  std::size_t entry_count() const { return entries_.size(); }
  // Triangles that reach anywhere; every search tests them.
  std::span<const std::uint32_t> unbounded() const { return unbounded_; }

 private:
  struct CellRange {
    std::uint32_t x0, y0, x1, y1;
  };
  std::uint32_t column_of(double x) const;
  std::uint32_t row_of(double y) const;
  CellRange cells_of(const Rect& box) const;
  bool inside(Point p) const;

  Rect grid_;  // the union of the reach boxes; no accepted point lies outside it
  std::uint32_t nx_ = 0;
  std::uint32_t ny_ = 0;
  double sx_ = 0;  // columns per unit of x
  double sy_ = 0;
  std::vector<std::uint32_t> cell_start_;  // nx × ny + 1 offsets into entries_
  std::vector<std::uint32_t> entries_;     // triangle indices per cell, ascending
  // Per triangle: its first cell (column | row << 16), for listing each candidate once.
  std::vector<std::uint32_t> first_cell_;
  std::vector<std::uint32_t> unbounded_;  // ascending
};

}  // namespace tunsel
