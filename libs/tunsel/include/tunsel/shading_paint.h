// The shading payload of display items (PaintKind::Shading): the shading in a form of our own,
// prepared at recording from the PDF objects, with its converter and precomputed inks.
// Immutable once made; render workers evaluate it concurrently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/display_list.h"
#include "tunsel/function.h"
#include "tunsel/ink/color_converter.h"
#include "tunsel/ink/color_space.h"
#include "tunsel/shading_table.h"

namespace tunsel {

enum class ShadingKind : std::uint8_t {
  AxialRadialSingle = 0,        // axial or radial with one function
  AxialRadialPerComponent = 1,  // axial or radial with one 1-out function per component
  FunctionBased = 2,
  Mesh = 4,  // triangles sampled by the interpreter, one sample per point
  None = 5,  // nothing can be painted from it
};

enum class ShadingGeometry : std::uint8_t { Axial, Radial, FunctionBased, Mesh, None };

// The corners of one mesh triangle, in shading space.
using TriangleCorners = std::array<Point, 3>;

// The triangles of a mesh shading: the points and colour values of its vertices in flat arrays,
// and three vertex numbers per triangle, taken over from the mesh reader as it filled them. A
// vertex the triangles of a patch or lattice share is stored once, and recording never copies
// a triangle.
struct MeshStore {
  std::uint32_t components = 0;          // values per vertex: colour components, or one parameter t
  std::vector<double> points;            // x, y of each vertex
  std::vector<float> values;             // `components` per vertex, in the order of the points
  std::vector<std::uint32_t> triangles;  // three vertex numbers per triangle

  std::size_t size() const { return triangles.size() / 3; }
  // The number of corner `k` (0-2) of triangle `t`.
  std::size_t vertex(std::size_t t, std::size_t k) const { return triangles[3 * t + k]; }
  TriangleCorners corners(std::size_t t) const {
    const double* a = points.data() + 2 * vertex(t, 0);
    const double* b = points.data() + 2 * vertex(t, 1);
    const double* c = points.data() + 2 * vertex(t, 2);
    return {Point{a[0], a[1]}, Point{b[0], b[1]}, Point{c[0], c[1]}};
  }
  // The `components` values of corner `k` of triangle `t`.
  const float* values_of(std::size_t t, std::size_t k) const {
    return values.data() + vertex(t, k) * components;
  }
};

class MeshIndex;  // tunsel/mesh_index.h

struct PreparedShading {
  ShadingKind kind = ShadingKind::None;
  ShadingGeometry geometry = ShadingGeometry::None;

  // Axial and radial: the function(s) over t0..t1 and the extend flags.
  std::vector<SharedFunction> functions;
  float t0 = 0;
  float t1 = 1;
  bool extend_start = false;
  bool extend_end = false;
  // Axial: x0 y0 x1 y1; radial: x0 y0 r0 x1 y1 r1; shading space.
  std::array<double, 6> coords{};

  // Function-based: the domain (x0 x1 y0 y1) and the matrix from domain to shading space;
  // `functions` holds the 2-in function(s).
  std::array<double, 4> function_domain{0, 1, 0, 1};
  Affine function_matrix;

  // Mesh: triangles in shading space, and the grid that finds the one holding a point (none
  // for a mesh built by hand: searches then test every triangle).
  MeshStore mesh;
  std::shared_ptr<const MeshIndex> mesh_index;

  Affine page_to_shading;  // page space → shading space
  SharedColorSpace color_space;
  std::optional<SmallVector<float, 4>> background;  // components
  float opacity = 1;

  // Colour components at parameter t (axial/radial), or at (x, y) of the domain
  // (function-based), into `out` (at least component_count(color_space) floats). False when a
  // function fails or the shading has no functions.
  bool components_at_t(float t, std::span<float> out) const;
  bool components_at(double x, double y, std::span<float> out) const;
};

inline constexpr std::size_t kShadingTableSize = 1024;

struct ShadingPaint {
  std::shared_ptr<const PreparedShading> shading;
  ColorConverter converter;
  // Entry i: the colour at t0 + (i / 1023) × (t1 − t0); kinds 0 and 1 only, and only when
  // every entry could be computed. The renderer reads index truncate(t × 1023 + 0.5). Shared
  // by the items of the page that paint the same shading object through the same converter.
  std::optional<ShadingTable> table;
  std::optional<InkVector> background;
};

// Entry i of an axial or radial shading's colour table into `out`: the colour at
// t0 + (i / 1023) × (t1 − t0) through `converter`. False when the function fails there.
// Tables sampled at recording and tables that compute their entries when the renderer asks
// both take them from here, one compiled copy, so the two agree bit for bit.
bool shading_table_entry(const PreparedShading& shading, const ColorConverter& converter,
                         std::size_t i, InkVector& out);

// Fills `out` with the 1024 ink colours of an axial or radial shading. Returns false, leaving
// `out` empty, when an evaluation fails.
bool sample_function_inks(const PreparedShading& shading, const ColorConverter& converter,
                          std::vector<InkVector>& out);

}  // namespace tunsel
