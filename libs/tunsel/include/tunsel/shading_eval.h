// Evaluating a prepared shading at a point of shading space, on any thread.
//
// Axial shadings are prepared so that their axis runs along x from 0 (start) to 1 (end);
// radial shadings keep their two circles and take the parameter of the point from them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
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

// What the solvers' NaN forms give for none (no parameter is ever NaN).
inline constexpr double kNoParameter = std::numeric_limits<double>::quiet_NaN();
inline std::optional<double> parameter_or_none(double t) {
  return std::isnan(t) ? std::nullopt : std::optional<double>(t);
}

// radial_parameter and table_parameter with a shading's constants taken once, for loops over
// many points of one shading. radial_parameter and table_parameter are these, so both give the
// same results bit for bit.
class RadialSolver {
 public:
  explicit RadialSolver(const PreparedShading& s)
      : x0_(s.coords[0]),
        y0_(s.coords[1]),
        r0_(s.coords[2]),
        cdx_(s.coords[3] - x0_),
        cdy_(s.coords[4] - y0_),
        dr_(s.coords[5] - r0_),
        a_(cdx_ * cdx_ + cdy_ * cdy_ - dr_ * dr_),
        extend_start_(s.extend_start),
        extend_end_(s.extend_end) {}

  std::optional<double> operator()(Point p) const { return parameter_or_none(value(p)); }

  // The same with NaN for none: returned in a register, for loops over many points.
  double value(Point p) const {
    const double pdx = p.x - x0_, pdy = p.y - y0_;
    const double b = pdx * cdx_ + pdy * cdy_ + r0_ * dr_;
    const double c = pdx * pdx + pdy * pdy - r0_ * r0_;
    if (std::fabs(a_) < 1e-12) {
      if (!(b != 0)) return kNoParameter;
      const double t = c / (2 * b);
      if (allowed(t, r0_ + t * dr_)) return t;
      return kNoParameter;
    }
    const double disc = b * b - a_ * c;
    if (!(disc >= 0)) return kNoParameter;
    const double root = std::sqrt(disc);
    // The larger root first, the smaller only when it is not allowed. Rounding keeps
    // b - root <= b + root, and dividing by a keeps or turns that order by its sign. Where a
    // root is not a number, the other is infinite or not a number: neither is allowed.
    const double hi = (a_ > 0 ? b + root : b - root) / a_;
    if (allowed(hi, r0_ + hi * dr_)) return hi;
    const double lo = (a_ > 0 ? b - root : b + root) / a_;
    if (allowed(lo, r0_ + lo * dr_)) return lo;
    return kNoParameter;
  }

 private:
  bool allowed(double t, double radius) const {
    if (radius < 0) return false;
    if (t < 0 && !extend_start_) return false;
    if (t > 1 && !extend_end_) return false;
    return std::isfinite(t);
  }

  double x0_, y0_, r0_, cdx_, cdy_, dr_, a_;
  bool extend_start_, extend_end_;
};

class TableParameter {
 public:
  explicit TableParameter(const PreparedShading& s)
      : radial_(s),
        axial_(s.geometry == ShadingGeometry::Axial),
        extend_start_(s.extend_start),
        extend_end_(s.extend_end) {}

  std::optional<double> operator()(Point p) const { return parameter_or_none(value(p)); }

  // The same with NaN for none.
  double value(Point p) const {
    double t = axial_ ? p.x : radial_.value(p);
    if (t < 0) t = extend_start_ ? 0.0 : kNoParameter;
    if (t > 1) t = extend_end_ ? 1.0 : kNoParameter;
    return std::isfinite(t) ? t : kNoParameter;
  }

 private:
  RadialSolver radial_;
  bool axial_, extend_start_, extend_end_;
};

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
