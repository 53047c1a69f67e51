#include "tunsel/mesh_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

static_assert(limits::kMaxMeshIndexEntries >= limits::kMaxMeshTriangles,
              "a one-cell grid lists every triangle once");

// Grid sides stay below 2^16 so that a cell packs into 32 bits.
constexpr std::uint32_t kMaxGridSide = 4096;
static_assert(std::size_t{kMaxGridSide} * kMaxGridSide >= limits::kMaxMeshIndexCells);

// Points and triangles beyond these magnitudes are not placed on the grid: below them no
// product of the inclusion test overflows or loses its relative precision to underflow.
constexpr double kFarPoint = 1e200;
constexpr double kFarVertex = 1e50;
constexpr double kTinyTriangle = 1e-50;

constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;  // the rounding unit
constexpr double kEdgeTolerance = 1e-9;                               // triangle_weights's

bool far_point(Point p) { return !(std::fabs(p.x) <= kFarPoint) || !(std::fabs(p.y) <= kFarPoint); }

}  // namespace

// How far outside its triangle an accepted point can lie. With X the larger side of the
// triangle's box and s = 2X² / |det|, the weights computed for a point at distance R (largest
// coordinate difference) from the third vertex are within ε' + c + k·R/X of the exact ones,
// where ε' is the tolerance, c ≈ 3u(s + 1) and k ≈ 12u·s + 6u·s² (u the rounding unit). Exact
// weights that are all above −μ put the point within 2μ times the box's side outside the box,
// so a point more than 8/3 · X · (ε' + c + k) beyond it is refused as long as k ≤ 1/8. The
// margin below doubles the constants; thinner triangles are not bounded.
TriangleReach triangle_reach(const TriangleCorners& tri) {
  const Point a = tri[0], b = tri[1], c = tri[2];
  const double det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
  if (!(det != 0) || !std::isfinite(det)) return {};  // refused by triangle_weights
  // A finite determinant means finite vertices.
  const double x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
  const double y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
  const double side = std::max(x1 - x0, y1 - y0);
  const double magnitude = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
  TriangleReach reach;
  reach.kind = TriangleReach::Kind::Anywhere;
  if (!(magnitude <= kFarVertex) || !(side >= kTinyTriangle)) return reach;
  const double s = 2 * side * side / std::fabs(det);
  const double k = 32 * kUnit * s + 16 * kUnit * s * s;
  if (!(k <= 0.125)) return reach;
  const double margin = 8 * side * (kEdgeTolerance + k + 8 * kUnit * s + 8 * kUnit);
  reach.kind = TriangleReach::Kind::Box;
  reach.box = {x0 - margin, y0 - margin, x1 + margin, y1 + margin};
  return reach;
}

std::optional<MeshHit> find_triangle_linear(const MeshStore& triangles, Point p, MeshWork* work) {
  for (std::size_t i = triangles.size(); i-- > 0;) {
    if (work) ++work->triangle_visits;
    if (auto w = triangle_weights(triangles.corners(i), p)) {
      return MeshHit{static_cast<std::uint32_t>(i), *w};
    }
  }
  return std::nullopt;
}

std::uint32_t MeshIndex::column_of(double x) const {
  const double f = (x - grid_.x0) * sx_;
  if (!(f > 0)) return 0;
  if (f >= static_cast<double>(nx_)) return nx_ - 1;
  return static_cast<std::uint32_t>(f);
}

std::uint32_t MeshIndex::row_of(double y) const {
  const double f = (y - grid_.y0) * sy_;
  if (!(f > 0)) return 0;
  if (f >= static_cast<double>(ny_)) return ny_ - 1;
  return static_cast<std::uint32_t>(f);
}

// Both mappings only ever round towards the same neighbour for larger inputs, so a point
// inside a box falls in a cell of the box's range.
MeshIndex::CellRange MeshIndex::cells_of(const Rect& box) const {
  return {column_of(box.x0), row_of(box.y0), column_of(box.x1), row_of(box.y1)};
}

bool MeshIndex::inside(Point p) const {
  return nx_ > 0 && p.x >= grid_.x0 && p.x <= grid_.x1 && p.y >= grid_.y0 && p.y <= grid_.y1;
}

std::shared_ptr<const MeshIndex> MeshIndex::build(const MeshStore& triangles) {
  auto index = std::shared_ptr<MeshIndex>(new MeshIndex());
  std::vector<Rect> boxes(triangles.size());
  std::vector<TriangleReach::Kind> kinds(triangles.size());
  std::size_t bounded = 0;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const TriangleReach reach = triangle_reach(triangles.corners(i));
    kinds[i] = reach.kind;
    boxes[i] = reach.box;
    if (reach.kind == TriangleReach::Kind::Anywhere) {
      index->unbounded_.push_back(static_cast<std::uint32_t>(i));
    } else if (reach.kind == TriangleReach::Kind::Box) {
      const Rect& r = reach.box;
      Rect& g = index->grid_;
      g = bounded == 0 ? r
                       : Rect{std::min(g.x0, r.x0), std::min(g.y0, r.y0), std::max(g.x1, r.x1),
                              std::max(g.y1, r.y1)};
      ++bounded;
    }
  }
  index->first_cell_.assign(triangles.size(), 0);
  if (bounded == 0) return index;

  // About two triangles per cell, cells as square as the grid allows.
  MeshIndex& m = *index;
  const double w = m.grid_.x1 - m.grid_.x0, h = m.grid_.y1 - m.grid_.y0;
  const double target =
      std::clamp(static_cast<double>(bounded) / 2, 1.0, double{limits::kMaxMeshIndexCells});
  const double aspect = w / h;
  const double nx = std::clamp(std::round(std::sqrt(target * aspect)), 1.0, double{kMaxGridSide});
  const double ny = std::clamp(std::round(target / nx), 1.0, double{kMaxGridSide});
  m.nx_ = static_cast<std::uint32_t>(nx);
  m.ny_ = static_cast<std::uint32_t>(ny);
  // The cells of each bounded triangle on the grid finally chosen, kept for the two passes
  // that list them.
  std::vector<CellRange> ranges(triangles.size());
  for (;;) {
    m.sx_ = m.nx_ / w;
    m.sy_ = m.ny_ / h;
    std::uint64_t entries = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      if (kinds[i] != TriangleReach::Kind::Box) continue;
      const CellRange r = m.cells_of(boxes[i]);
      ranges[i] = r;
      entries += std::uint64_t{r.x1 - r.x0 + 1} * (r.y1 - r.y0 + 1);
    }
    if (entries <= limits::kMaxMeshIndexEntries || (m.nx_ == 1 && m.ny_ == 1)) break;
    m.nx_ = std::max(1u, m.nx_ / 2);
    m.ny_ = std::max(1u, m.ny_ / 2);
  }
  boxes = {};

  const std::size_t cells = std::size_t{m.nx_} * m.ny_;
  m.cell_start_.assign(cells + 1, 0);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    if (kinds[i] != TriangleReach::Kind::Box) continue;
    const CellRange& r = ranges[i];
    m.first_cell_[i] = r.x0 | (r.y0 << 16);
    for (std::uint32_t y = r.y0; y <= r.y1; ++y) {
      for (std::uint32_t x = r.x0; x <= r.x1; ++x) ++m.cell_start_[std::size_t{y} * m.nx_ + x + 1];
    }
  }
  for (std::size_t c = 0; c < cells; ++c) m.cell_start_[c + 1] += m.cell_start_[c];
  m.entries_.resize(m.cell_start_[cells]);
  std::vector<std::uint32_t> cursor(m.cell_start_.begin(), m.cell_start_.end() - 1);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    if (kinds[i] != TriangleReach::Kind::Box) continue;
    const CellRange& r = ranges[i];
    for (std::uint32_t y = r.y0; y <= r.y1; ++y) {
      for (std::uint32_t x = r.x0; x <= r.x1; ++x) {
        m.entries_[cursor[std::size_t{y} * m.nx_ + x]++] = static_cast<std::uint32_t>(i);
      }
    }
  }
  return index;
}

std::optional<MeshHit> MeshIndex::find(const MeshStore& triangles, Point p, MeshWork* work) const {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || far_point(p)) {
    return find_triangle_linear(triangles, p, work);
  }
  std::span<const std::uint32_t> listed;
  if (inside(p)) {
    const std::size_t cell = std::size_t{row_of(p.y)} * nx_ + column_of(p.x);
    listed = std::span<const std::uint32_t>(entries_).subspan(
        cell_start_[cell], cell_start_[cell + 1] - cell_start_[cell]);
  }
  // Both lists ascend; walk them together from their ends, newest first.
  std::size_t i = listed.size(), j = unbounded_.size();
  while (i > 0 || j > 0) {
    std::uint32_t t;
    if (j == 0 || (i > 0 && listed[i - 1] > unbounded_[j - 1])) {
      t = listed[--i];
    } else {
      t = unbounded_[--j];
    }
    if (work) ++work->triangle_visits;
    if (auto w = triangle_weights(triangles.corners(t), p)) return MeshHit{t, *w};
  }
  return std::nullopt;
}

bool MeshIndex::candidates(const Rect& region, std::vector<std::uint32_t>& out) const {
  out.clear();
  const bool placed = std::isfinite(region.x0) && std::isfinite(region.y0) &&
                      std::isfinite(region.x1) && std::isfinite(region.y1) &&
                      !far_point({region.x0, region.y0}) && !far_point({region.x1, region.y1});
  if (!placed) return false;
  const bool meets = nx_ > 0 && region.x0 <= grid_.x1 && region.x1 >= grid_.x0 &&
                     region.y0 <= grid_.y1 && region.y1 >= grid_.y0;
  if (meets) {
    const CellRange q = cells_of(region);
    for (std::uint32_t y = q.y0; y <= q.y1; ++y) {
      for (std::uint32_t x = q.x0; x <= q.x1; ++x) {
        const std::size_t cell = std::size_t{y} * nx_ + x;
        for (std::uint32_t e = cell_start_[cell]; e < cell_start_[cell + 1]; ++e) {
          const std::uint32_t t = entries_[e];
          // A triangle listed in several cells of the region is taken in the first of them.
          const std::uint32_t first = first_cell_[t];
          if (x == std::max(first & 0xFFFFu, q.x0) && y == std::max(first >> 16, q.y0)) {
            out.push_back(t);
          }
        }
      }
    }
  }
  out.insert(out.end(), unbounded_.begin(), unbounded_.end());
  std::sort(out.begin(), out.end(), std::greater<>());
  return true;
}

}  // namespace tunsel
