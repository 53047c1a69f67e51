/*
 * Blends two four-component ink values with the nonseparable modes, working on the complements of
 * the first three components. Hue and Saturation first rescale the spread of one colour through
 * blend_set_saturation, and all four modes then fix the weighted lightness through
 * blend_set_luminosity. The fourth component skips this arithmetic and is taken whole from the
 * backdrop or the source.
 */
#include <bit>
#include <cstdint>

#include "tunsel/blend.h"

namespace tunsel {
namespace {

float lum(const std::array<float, 3>& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

float sat(const std::array<float, 3>& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// IEEE total order: flipping the magnitude bits of negatives makes signed integer order match.
std::int32_t total_key(float v) {
  auto bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

}  // namespace

// Returns indices, lowest value first. The strict comparison keeps equal values in index order, so
// {0.5, 0.2, 0.2} gives {1, 2, 0}, and the total order gives even a NaN a definite place.
std::array<int, 3> sort_three_components(const std::array<float, 3>& c) {
  std::array<int, 3> idx{0, 1, 2};
  for (int i = 1; i < 3; ++i) {
    int v = idx[i], j = i;
    while (j > 0 && total_key(c[idx[j - 1]]) > total_key(c[v])) {
      idx[j] = idx[j - 1];
      --j;
    }
    idx[j] = v;
  }
  return idx;
}

std::array<float, 3> blend_set_saturation(const std::array<float, 3>& c, float s) {
  auto [mn, mid, mx] = sort_three_components(c);
  std::array<float, 3> r{0, 0, 0};
  // Equal components have no spread to scale and would divide by zero, so they stay 0. With {0.2,
  // 0.6, 0.4} and s = 0.5 the result is {0, 0.5, 0.25}.
  if (c[mx] > c[mn]) {
    r[mid] = (c[mid] - c[mn]) * s / (c[mx] - c[mn]);
    r[mx] = s;
  }
  return r;
}

std::array<float, 3> blend_set_luminosity(const std::array<float, 3>& c, float l) {
  float d = l - lum(c);
  std::array<float, 3> r{c[0] + d, c[1] + d, c[2] + d};
  float L = lum(r);
  float n = std::min({r[0], r[1], r[2]});
  float x = std::max({r[0], r[1], r[2]});
  // Pulls the components towards L so that the lowest lands on 0; n < L keeps the divisor
  // positive.
  if (n < 0 && n < L) {
    for (float& v : r) v = L + (v - L) * L / (L - n);
  }
  // The same pull from above: a component equal to x becomes L + (1 - L) = 1.
  if (x > 1 && x > L) {
    for (float& v : r) v = L + (v - L) * (1 - L) / (x - L);
  }
  // Rounding can leave a value just outside 0..1, and a NaN becomes 0.
  for (float& v : r) v = std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v));
  return r;
}

std::array<float, 4> blend_nonseparable(BlendMode mode, const std::array<float, 4>& backdrop,
                                        const std::array<float, 4>& source) {
  std::array<float, 3> cb{1 - backdrop[0], 1 - backdrop[1], 1 - backdrop[2]};
  std::array<float, 3> cs{1 - source[0], 1 - source[1], 1 - source[2]};
  std::array<float, 3> r;
  float k;
  switch (mode) {
    case BlendMode::Hue:
      r = blend_set_luminosity(blend_set_saturation(cs, sat(cb)), lum(cb));
      k = backdrop[3];
      break;
    case BlendMode::Saturation:
      r = blend_set_luminosity(blend_set_saturation(cb, sat(cs)), lum(cb));
      k = backdrop[3];
      break;
    case BlendMode::Color:
      r = blend_set_luminosity(cs, lum(cb));
      k = backdrop[3];
      break;
    case BlendMode::Luminosity:
      r = blend_set_luminosity(cb, lum(cs));
      k = source[3];
      break;
    default:
      r = cs;
      k = source[3];
      break;
  }
  return {1 - r[0], 1 - r[1], 1 - r[2], k};
}

}  // namespace tunsel
