/*
 * Finds the colour of a shading at a single point. shading_inks_at maps the page point through
 * page_to_shading, then either reads the colour table or has evaluate_shading_at produce
 * components, which it converts to inks. Three outcomes are kept apart on the way: components,
 * background where a gradient does not reach, and outside, where nothing is painted.
 */
#include "tunsel/shading_eval.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tunsel/limits.h"
#include "tunsel/mesh_index.h"

namespace tunsel {

ShadingSample mesh_sample(const PreparedShading& s, std::size_t triangle,
                          const std::array<double, 3>& w, std::span<float> out) {
  const std::size_t stride = s.mesh.components;
  const std::size_t n = std::min(stride, out.size());
  // The three vertices' values, weighted and summed in vertex order.
  const float* a = s.mesh.values_of(triangle, 0);
  const float* b = s.mesh.values_of(triangle, 1);
  const float* c = s.mesh.values_of(triangle, 2);
  const double w0 = w[0], w1 = w[1], w2 = w[2];
  // Sums in double and rounds to float once at the end: weights 0.5, 0.25, 0.25 on values 0, 1, 1
  // give 0.5.
  auto mixed = [&](std::size_t k) {
    double v = 0;
    v += w0 * a[k];
    v += w1 * b[k];
    v += w2 * c[k];
    return static_cast<float>(v);
  };
  if (!s.functions.empty()) {
    // Vertices carry the parametric value; the functions give the colour.
    const float t = n > 0 ? mixed(0) : 0.0f;
    return s.components_at_t(t, out) ? ShadingSample::Components : ShadingSample::Outside;
  }
  float* o = out.data();
  // Only the first n places are written; the rest of `out` keeps what the caller put there.
  for (std::size_t k = 0; k < n; ++k) o[k] = mixed(k);
  return ShadingSample::Components;
}

std::optional<double> radial_parameter(const PreparedShading& s, Point p) {
  return RadialSolver(s)(p);
}

std::optional<double> table_parameter(const PreparedShading& s, Point p) {
  return TableParameter(s)(p);
}

ShadingSample evaluate_shading_at(const PreparedShading& s, Point p, std::span<float> out) {
  switch (s.geometry) {
    case ShadingGeometry::Axial:
    case ShadingGeometry::Radial: {
      double t = 0;
      if (s.geometry == ShadingGeometry::Axial) {
        t = p.x;
        // The preparation already turned the axis onto x, so p.x is the parameter itself; NaN or
        // infinity has no place on it.
        if (!std::isfinite(t)) return ShadingSample::Outside;
      } else {
        auto r = radial_parameter(s, p);
        if (!r) return ShadingSample::Background;
        t = *r;
      }
      // With extend_start, t = -0.3 is painted as t = 0; without it the background shows. The ends
      // 0 and 1 themselves belong to the gradient.
      if (t < 0) {
        if (!s.extend_start) return ShadingSample::Background;
        t = 0;
      }
      if (t > 1) {
        if (!s.extend_end) return ShadingSample::Background;
        t = 1;
      }
      // From the 0 to 1 axis to the function's domain: t0 = 2, t1 = 4 and t = 0.25 give 2.5.
      const float u = s.t0 + static_cast<float>(t) * (s.t1 - s.t0);
      return s.components_at_t(u, out) ? ShadingSample::Components : ShadingSample::Outside;
    }
    case ShadingGeometry::FunctionBased: {
      // p is already in the domain's space (the preparation folded the Matrix in).
      const auto& d = s.function_domain;
      // Edges count as inside, and the negated form also sends NaN coordinates outside.
      if (!(p.x >= d[0] && p.x <= d[1] && p.y >= d[2] && p.y <= d[3]))
        return ShadingSample::Outside;
      return s.components_at(p.x, p.y, out) ? ShadingSample::Components : ShadingSample::Outside;
    }
    case ShadingGeometry::Mesh: {
      const auto hit =
          s.mesh_index ? s.mesh_index->find(s.mesh, p) : find_triangle_linear(s.mesh, p);
      if (!hit) return ShadingSample::Outside;
      return mesh_sample(s, hit->triangle, hit->weights, out);
    }
    case ShadingGeometry::None: break;
  }
  return ShadingSample::Outside;
}

std::optional<InkVector> shading_inks_at(const ShadingPaint& paint, double x, double y) {
  if (!paint.shading) return std::nullopt;
  const PreparedShading& s = *paint.shading;
  const Point p = s.page_to_shading.apply({x, y});
  // A table of another size is ignored in favour of direct evaluation, since table_index counts on
  // the full number of entries.
  const bool tabled =
      paint.table && paint.table->size() == kShadingTableSize &&
      (s.kind == ShadingKind::AxialRadialSingle || s.kind == ShadingKind::AxialRadialPerComponent);
  if (tabled) {
    if (auto t = table_parameter(s, p)) {
      InkVector inks;  // a computed table computes just this entry
      if (paint.table->read(table_index(*t), inks)) return inks;
      // An entry whose function fails paints nothing rather than the background, matching Outside
      // in the direct path.
      return std::nullopt;
    }
    return paint.background;
  }
  std::array<float, limits::kMaxFunctionOutputs> comps{};
  switch (evaluate_shading_at(s, p, comps)) {
    case ShadingSample::Components: {
      const std::size_t n = s.color_space ? component_count(*s.color_space) : 0;
      return color_to_inks(paint.converter,
                           std::span<const float>(comps.data(), std::min(n, comps.size())));
    }
    case ShadingSample::Background: return paint.background;
    case ShadingSample::Outside: break;
  }
  return std::nullopt;
}

}  // namespace tunsel
