// Evaluating a prepared shading at a point of shading space, on any thread.
//
// Axial shadings are prepared so that their axis runs along x from 0 (start) to 1 (end);
// radial shadings keep their two circles and take the parameter of the point from them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "tunsel/shading_paint.h"

namespace tunsel {

// The parameter s of the largest circle of a radial shading that passes through `p` and
// that the extend flags allow (s in 0..1, below 0 only with extend start, above 1 only with
// extend end, never a negative radius); none when no such circle exists.
std::optional<double> radial_parameter(const PreparedShading& shading, Point p);

// The parameter t in 0..1 of an axial (the point's x) or radial shading at a point of
// shading space, clamped by the extend flags; none where the shading paints only its
// background.
std::optional<double> table_parameter(const PreparedShading& shading, Point p);

// The colour-table entry of t in 0..1: truncate(t × 1023 + 0.5), t taken as f32.
inline std::size_t table_index(double t) {
  const auto i = static_cast<std::size_t>(static_cast<float>(t) * 1023.0f + 0.5f);
  return i < kShadingTableSize ? i : kShadingTableSize - 1;
}

enum class ShadingSample : std::uint8_t { Outside, Background, Components };

// The shading at a point of shading space: its colour components into `out` (at least
// component_count of its colour space), the background, or outside. Axial and radial
// shadings use their functions at the parameter; function-based ones at the point mapped
// into their domain; meshes the last triangle that holds the point (found through the
// mesh's grid when it has one).
ShadingSample evaluate_shading_at(const PreparedShading& shading, Point p, std::span<float> out);

// The colour components of a mesh shading at the point with weights `w` in its triangle
// `triangle`: the vertices' values mixed by the weights, through the shading's functions when
// the vertices carry a parameter. Outside when a function fails.
ShadingSample mesh_sample(const PreparedShading& shading, std::size_t triangle,
                          const std::array<double, 3>& w, std::span<float> out);

// The inks that a shading paint puts at the device point (x, y): through its table for
// axial and radial shadings, otherwise evaluated and converted; the background outside
// the shading's extent; none when nothing is painted there.
std::optional<InkVector> shading_inks_at(const ShadingPaint& paint, double x, double y);

}  // namespace tunsel
