/*
 * Converts RGB to CMYK, either through a table sampled from ICC profiles or by a plain formula
 * when there is no table. build_cmyk_transform runs a regular RGB grid through Little CMS once,
 * and convert_rgb_to_cmyk then interpolates between the stored points without calling the engine.
 * Both sides depend on the same grid order, first component outermost and third innermost, and on
 * the same step of 1/32, so neither can change alone.
 */
#include "tunsel/ink/rgb_transform.h"

#include <algorithm>
#include <cmath>

#include "ink/lcms_handles.h"

namespace tunsel {
namespace {

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Takes the shared dark part out as black and rescales the rest. For 0.5, 0.25, 0 black is 0.5,
// and the result is 0, 0.5, 1, 0.5.
std::array<float, 4> simple_formula(const std::array<float, 3>& rgb) {
  // fmax passes over a NaN operand.
  float k = 1.0f - std::fmax(std::fmax(rgb[0], rgb[1]), rgb[2]);
  // Close to black the divisor d would be almost zero, so pure black is returned instead.
  if (k >= 0.999999f) return {0, 0, 0, 1};
  float d = 1.0f - k;
  return {(1 - rgb[0] - k) / d, (1 - rgb[1] - k) / d, (1 - rgb[2] - k) / d, k};
}

// The inverse of srgb_to_linear. Negative values take the straight branch, so pow never sees one.
float encode_srgb(float v) {
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// Luminance of black in the output: linear black through the output profile and back.
float black_point(const lcms::Profile& linear, const IccProfile& output, cmsUInt32Number intent) {
  lcms::Profile o1 = lcms::open(output), o2 = lcms::open(output), s = lcms::srgb();
  lcms::Transform t3 = lcms::transform(linear, TYPE_RGB_FLT, o1, TYPE_CMYK_FLT, intent);
  lcms::Transform t4 = lcms::transform(o2, TYPE_CMYK_FLT, s, TYPE_RGB_FLT, intent);
  if (!t3 || !t4) return 0;
  float black[3] = {0, 0, 0}, cmyk[4], rgb[3];
  cmsDoTransform(t3.get(), black, cmyk, 1);
  cmsDoTransform(t4.get(), cmyk, rgb, 1);
  // The luminance weights apply to linear light, so the sRGB encoding is undone first.
  auto lin = srgb_to_linear({rgb[0], rgb[1], rgb[2]});
  float y = 0.2225045f * lin[0] + 0.7168786f * lin[1] + 0.0606169f * lin[2];
  // Written as a negation so that a NaN also ends here; y <= 0 would let it through.
  if (!(y > 0)) return 0;
  return std::min(y, 0.5f);
}

std::optional<CmykTable> build_with_intent(const IccProfile* source, const IccProfile& output,
                                           bool bpc, cmsUInt32Number intent) {
  lcms::Profile s = source ? lcms::open(*source) : lcms::srgb();
  lcms::Profile linear = lcms::linear_srgb();
  lcms::Profile srgb = lcms::srgb();
  lcms::Profile o = lcms::open(output);
  // The conversion is split in two so that black can be adjusted on linear values in between.
  lcms::Transform t1 = lcms::transform(s, TYPE_RGB_FLT, linear, TYPE_RGB_FLT, intent);
  lcms::Transform t2 = lcms::transform(srgb, TYPE_RGB_FLT, o, TYPE_CMYK_FLT, intent);
  // A profile that failed to open gives an empty transform, so this test covers all four handles.
  if (!t1 || !t2) return std::nullopt;

  std::vector<float> grid(kRgbGridPoints * 3);
  std::size_t p = 0;
  for (std::size_t i = 0; i < kRgbGridSize; ++i) {
    for (std::size_t j = 0; j < kRgbGridSize; ++j) {
      for (std::size_t k = 0; k < kRgbGridSize; ++k) {
        // Steps of 1/32 reach 1.0 at index 32, so each axis needs 33 points.
        grid[p++] = static_cast<float>(i) / 32.0f;
        grid[p++] = static_cast<float>(j) / 32.0f;
        grid[p++] = static_cast<float>(k) / 32.0f;
      }
    }
  }
  std::vector<float> lin(grid.size());
  cmsDoTransform(t1.get(), grid.data(), lin.data(), static_cast<cmsUInt32Number>(kRgbGridPoints));
  if (bpc) {
    float bp = black_point(linear, output, intent);
    // Lifts 0 to bp and leaves 1 in place: with bp 0.02, 0.5 becomes 0.51.
    for (float& v : lin) v = std::max(v, 0.0f) * (1 - bp) + bp;
  }
  // t2 starts from ordinary sRGB, so the linear values have to be encoded again.
  for (float& v : lin) v = encode_srgb(v);
  std::vector<float> cmyk(kRgbGridPoints * 4);
  cmsDoTransform(t2.get(), lin.data(), cmyk.data(), static_cast<cmsUInt32Number>(kRgbGridPoints));
  CmykTable table(kRgbGridPoints);
  for (std::size_t n = 0; n < kRgbGridPoints; ++n) {
    // The engine's float CMYK runs 0..100.
    for (int c = 0; c < 4; ++c) table[n][c] = cmyk[4 * n + c] / 100.0f;
  }
  return table;
}

}  // namespace

std::array<float, 3> srgb_to_linear(const std::array<float, 3>& v) {
  std::array<float, 3> out;
  for (int i = 0; i < 3; ++i) {
    out[i] = v[i] <= 0.04045f ? v[i] / 12.92f : std::pow((v[i] + 0.055f) / 1.055f, 2.4f);
  }
  return out;
}

std::optional<CmykTable> build_cmyk_transform(const IccProfile* source, const IccProfile& output,
                                              bool black_point_compensation) {
  // The perceptual intent is tried only when no table could be built with the first one.
  for (cmsUInt32Number intent : {INTENT_RELATIVE_COLORIMETRIC, INTENT_PERCEPTUAL}) {
    if (auto table = build_with_intent(source, output, black_point_compensation, intent)) {
      return table;
    }
  }
  return std::nullopt;
}

std::array<float, 4> convert_rgb_to_cmyk(const RgbTransform& transform,
                                         const std::array<float, 3>& rgb) {
  if (!transform.table) return simple_formula(rgb);
  const CmykTable& t = *transform.table;
  std::array<std::size_t, 3> cell;
  std::array<float, 3> frac;
  for (int a = 0; a < 3; ++a) {
    float x = clamp01(std::isnan(rgb[a]) ? 0.0f : rgb[a]) * 32.0f;
    auto c = static_cast<std::size_t>(std::floor(x));
    // An input of 1.0 gives x = 32. Keeping it in cell 31 with a fraction of 1 leaves an upper
    // neighbour on every axis.
    if (c > 31) c = 31;
    cell[a] = c;
    frac[a] = x - static_cast<float>(c);
  }
  // Order the axes by fraction, largest first: the tetrahedron that holds the point.
  std::array<int, 3> ax{0, 1, 2};
  if (frac[ax[0]] < frac[ax[1]]) std::swap(ax[0], ax[1]);
  if (frac[ax[1]] < frac[ax[2]]) std::swap(ax[1], ax[2]);
  if (frac[ax[0]] < frac[ax[1]]) std::swap(ax[0], ax[1]);
  static constexpr std::size_t kStride[3] = {kRgbGridSize * kRgbGridSize, kRgbGridSize, 1};
  // Steps from the cell's low corner to its high corner, one axis at a time, largest fraction
  // first. Fractions 0.2, 0.7, 0.5 order the axes as 1, 2, 0 and give the weights 0.3, 0.2, 0.3,
  // 0.2, which add up to 1.
  std::size_t p0 = cell[0] * kStride[0] + cell[1] * kStride[1] + cell[2];
  std::size_t p1 = p0 + kStride[ax[0]];
  std::size_t p2 = p1 + kStride[ax[1]];
  std::size_t p3 = p2 + kStride[ax[2]];
  float fa = frac[ax[0]], fb = frac[ax[1]], fc = frac[ax[2]];
  std::array<float, 4> out;
  for (int c = 0; c < 4; ++c) {
    out[c] =
        clamp01((1 - fa) * t[p0][c] + (fa - fb) * t[p1][c] + (fb - fc) * t[p2][c] + fc * t[p3][c]);
  }
  return out;
}

}  // namespace tunsel
