/*
 * Converts calibrated colours to encoded sRGB by way of XYZ. The Lab and CalRGB entry points clamp
 * their components, compute XYZ relative to the space's white and hand both to xyz_to_srgb, which
 * adapts to D65, applies the linear sRGB matrix and encodes each channel.
 */
#include "ink/cie.h"

#include <algorithm>
#include <cmath>

namespace tunsel::cie {
namespace {

using Mat = std::array<std::array<double, 3>, 3>;

constexpr Mat kBradford = {
    {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
constexpr Mat kBradfordInverse = {{{0.9869929, -0.1470543, 0.1599627},
                                   {0.4323053, 0.5183603, 0.0492912},
                                   {-0.0085287, 0.0400428, 0.9684867}}};
constexpr Mat kXyzToLinearSrgb = {{{3.2404542, -1.5371385, -0.4985314},
                                   {-0.9692660, 1.8760108, 0.0415560},
                                   {0.0556434, -0.2040259, 1.0572252}}};
constexpr std::array<double, 3> kD65 = {0.95047, 1.0, 1.08883};

std::array<double, 3> mul(const Mat& m, const std::array<double, 3>& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double clamp(double v, double lo, double hi) {
  // A NaN becomes the lower bound, so the arithmetic that follows starts from a number in range.
  if (std::isnan(v)) return lo;
  return std::min(hi, std::max(lo, v));
}

float encode(double v) {
  v = clamp(v, 0.0, 1.0);
  // The curve is linear near black and a power above it: 0.5 encodes to 1.055 * 0.749 - 0.055,
  // about 0.735.
  double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return static_cast<float>(clamp(e, 0.0, 1.0));
}

float component(std::span<const float> c, std::size_t i) { return i < c.size() ? c[i] : 0.0f; }

}  // namespace

std::array<float, 3> xyz_to_srgb(const std::array<double, 3>& xyz,
                                 const std::array<float, 3>& white) {
  std::array<double, 3> w = {white[0], white[1], white[2]};
  // The negated tests also catch NaN. One bad component replaces the whole white by D65, which
  // makes the scale factors below 1.
  if (!(w[0] > 0) || !(w[1] > 0) || !(w[2] > 0)) w = kD65;
  // Bradford: scale the cone responses of the source white onto those of D65.
  auto src = mul(kBradford, w), dst = mul(kBradford, kD65), cone = mul(kBradford, xyz);
  // For a colour equal to the source white, `cone` equals `src`, so the product is `dst` and the
  // result is the D65 white.
  for (int i = 0; i < 3; ++i) cone[i] *= dst[i] / src[i];
  auto rgb = mul(kXyzToLinearSrgb, mul(kBradfordInverse, cone));
  return {encode(rgb[0]), encode(rgb[1]), encode(rgb[2])};
}

std::array<float, 3> lab_to_srgb(std::span<const float> lab, const CalibrationParams& cal) {
  double l = clamp(component(lab, 0), 0, 100);
  double a = clamp(component(lab, 1), cal.lab_range[0], cal.lab_range[1]);
  double b = clamp(component(lab, 2), cal.lab_range[2], cal.lab_range[3]);
  // L = 50 with a = b = 0 gives fx = fy = fz = 66 / 116, about 0.569; its cube is about 0.184, so
  // Y is 18.4% of the white's.
  double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  auto g = [](double t) {
    constexpr double d = 6.0 / 29.0;
    // Below 6/29 the inverse is a straight line that reaches 0 at 4/29, which is just the value fy
    // has for L = 0.
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
  };
  const auto& w = cal.white_point;
  return xyz_to_srgb({w[0] * g(fx), w[1] * g(fy), w[2] * g(fz)}, w);
}

std::array<float, 3> calrgb_to_srgb(std::span<const float> abc, const CalibrationParams& cal) {
  std::array<double, 3> v;
  for (int i = 0; i < 3; ++i) {
    // Clamping comes before the power, because a negative base with a fractional gamma would give
    // NaN.
    v[i] = std::pow(clamp(component(abc, i), 0, 1), static_cast<double>(cal.gamma[i]));
  }
  const auto& m = cal.matrix;  // columns: the XYZ of A, B and C
  std::array<double, 3> xyz = {m[0] * v[0] + m[3] * v[1] + m[6] * v[2],
                               m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
                               m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
  return xyz_to_srgb(xyz, cal.white_point);
}

}  // namespace tunsel::cie
