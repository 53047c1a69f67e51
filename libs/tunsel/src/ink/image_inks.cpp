/*
 * Turns 8-bit image samples into ink bytes, f of them for each pixel, where f is the byte count of
 * the converter's colorant set. Samples that already are ink bytes go back in their own buffer.
 * Gray, RGB, spot and palette converters have their own loops, and whatever is left goes pixel by
 * pixel through color_to_inks, the slowest path. The set is returned with the bytes, since it
 * tells which plane each byte belongs to.
 */
#include "tunsel/ink/image_inks.h"

#include <algorithm>
#include <array>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

bool fully_named(const converter::Spots& s) {
  return std::none_of(s.indices.begin(), s.indices.end(),
                      [](ColorantIndex i) { return i == kNoColorant; });
}

}  // namespace

std::optional<ImageInks> image_samples_to_inks(const ColorConverter& conv,
                                               std::vector<std::uint8_t> samples,
                                               std::uint32_t components,
                                               std::span<const std::pair<float, float>> ranges,
                                               bool indexed) {
  ColorantSet set = colorspace_ink_indices(conv);
  const std::size_t f = set.bytes_per_pixel();
  if (set.is_none() || f == 0) return std::nullopt;
  // A count of zero is taken as one, so the division is defined. A trailing partial pixel is
  // dropped: 10 samples of 3 components make 3 pixels.
  const std::size_t c = std::max<std::uint32_t>(components, 1);
  const std::size_t pixels = samples.size() / c;
  const auto& form = conv.form;

  // The samples already are the ink bytes.
  auto* spots = std::get_if<converter::Spots>(&form);
  if ((spots && c == spots->indices.size() && fully_named(*spots)) ||
      (std::holds_alternative<converter::Cmyk>(form) && c == 4)) {
    samples.resize(c * pixels);
    return ImageInks{std::move(set), std::move(samples)};
  }

  std::vector<std::uint8_t> out(pixels * f, 0);
  const std::uint8_t* in = samples.data();
  auto* lum = std::get_if<converter::Luminosity>(&form);

  // Black is the last of the four bytes and runs opposite to gray: sample 255 leaves no ink and
  // sample 0 gives 255. The other three bytes keep their initial zero.
  if (std::holds_alternative<converter::Gray>(form) && c == 1 && f == 4) {
    for (std::size_t p = 0; p < pixels; ++p) out[p * 4 + 3] = 255 - in[p];
  } else if (lum && lum->source == converter::LuminositySource::Gray && c == 1 && f == 1) {
    for (std::size_t p = 0; p < pixels; ++p) out[p] = 255 - in[p];
  } else if (auto* rgb = std::get_if<converter::Rgb>(&form); rgb && c == 3 && f == 4) {
    // Stands in when the converter has no transform. It holds no table, so convert_rgb_to_cmyk
    // uses its plain formula.
    static const RgbTransform kFormula;
    const RgbTransform& t = rgb->transform ? *rgb->transform : kFormula;
    for (std::size_t p = 0; p < pixels; ++p) {
      auto cmyk = convert_rgb_to_cmyk(
          t, {in[3 * p] / 255.0f, in[3 * p + 1] / 255.0f, in[3 * p + 2] / 255.0f});
      for (int k = 0; k < 4; ++k) out[4 * p + k] = ink_byte(cmyk[k]);
    }
  } else if (spots) {
    // Components named "None" (or beyond the sample count) are left out.
    SmallVector<std::size_t, 4> positions;
    for (std::size_t j = 0; j < spots->indices.size() && j < c; ++j) {
      if (spots->indices[j] != kNoColorant) positions.push_back(j);
    }
    // Named components are packed together: with the second of three unnamed, positions are 0 and
    // 2, so plane 1 takes sample 2.
    std::size_t n = std::min(positions.size(), f);
    for (std::size_t p = 0; p < pixels; ++p) {
      for (std::size_t k = 0; k < n; ++k) out[p * f + k] = in[p * c + positions[k]];
    }
  } else if (auto* idx = std::get_if<converter::Indexed>(&form); idx && idx->palette) {
    // Each palette entry is converted once; pixels then copy bytes.
    std::vector<std::uint8_t> table(256 * f, 0);
    for (std::size_t n = 0; n < 256; ++n) {
      ink_values_u8(idx->base_set, (*idx->palette)[n], std::span(table.data() + n * f, f));
    }
    // A sample is one byte and the table has 256 rows, so no index can reach past its end.
    for (std::size_t p = 0; p < pixels; ++p) {
      std::copy_n(table.data() + std::size_t{in[p * c]} * f, f, out.data() + p * f);
    }
  } else {
    std::vector<float> comps(c);
    for (std::size_t p = 0; p < pixels; ++p) {
      for (std::size_t j = 0; j < c; ++j) {
        float s = in[p * c + j];
        // An indexed sample is a palette index and must not be scaled. Others spread 0..255 over
        // the component's range: for -100..100, sample 255 gives 100.
        if (indexed) {
          comps[j] = s;
        } else {
          auto [lo, hi] = j < ranges.size() ? ranges[j] : std::pair<float, float>{0.0f, 1.0f};
          comps[j] = s / 255.0f * (hi - lo) + lo;
        }
      }
      ink_values_u8(set, color_to_inks(conv, comps), std::span(out.data() + p * f, f));
    }
  }
  return ImageInks{std::move(set), std::move(out)};
}

}  // namespace tunsel
