/*
 * Turns a colour into ink amounts by colorant index, following a ColorConverter whose form selects
 * the conversion. Gray, CMYK and RGB forms end in the four process inks; spot and indexed forms
 * yield ink lists of their own. An alternate form evaluates its tint function and goes round again
 * with the outputs as the new colour. colorspace_ink_indices walks the same kind of chain without
 * a colour and returns the colorant set of the form it ends on.
 */
#include "tunsel/ink/color_converter.h"

#include <algorithm>
#include <cmath>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

float clamp01(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::min(1.0f, std::max(0.0f, v));
}

// A colour with too few components reads as if padded with zeros, so callers need not check its
// length.
float comp(std::span<const float> c, std::size_t i) { return i < c.size() ? c[i] : 0.0f; }

// Indices 0 to 3 are the process inks in this order; colorspace_ink_indices lists the same four
// for the forms that end here.
InkPairs process_pairs(float c, float m, float y, float k) {
  return InkPairs{{0, c}, {1, m}, {2, y}, {3, k}};
}

float luminosity_y(const converter::Luminosity& l, std::span<const float> c) {
  using S = converter::LuminositySource;
  switch (l.source) {
    case S::Gray: return clamp01(comp(c, 0));
    case S::Rgb:
      return 0.3f * clamp01(comp(c, 0)) + 0.59f * clamp01(comp(c, 1)) + 0.11f * clamp01(comp(c, 2));
    case S::Cmyk:
      // Ink darkens, so the weighted CMY sum plus K is taken from 1: C = 0.5 and K = 0.2 give 1 -
      // (0.15 + 0.2) = 0.65. The cap at 1 keeps heavy ink sums from going negative.
      return 1.0f - std::min(0.3f * clamp01(comp(c, 0)) + 0.59f * clamp01(comp(c, 1)) +
                                 0.11f * clamp01(comp(c, 2)) + clamp01(comp(c, 3)),
                             1.0f);
    case S::InterpreterRgb: {
      auto rgb = l.rgb ? l.rgb->to_rgb(c) : std::array<float, 3>{0, 0, 0};
      return 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
    }
  }
  return 0;
}

}  // namespace

bool converts_to_process(const ColorConverter& conv) {
  const auto& f = conv.form;
  return std::holds_alternative<converter::Gray>(f) || std::holds_alternative<converter::Cmyk>(f) ||
         std::holds_alternative<converter::Rgb>(f) ||
         std::holds_alternative<converter::InterpreterRgb>(f);
}

std::array<float, 4> process_inks(const ColorConverter& conv, std::span<const float> c) {
  static const RgbTransform kFormula;
  const auto& f = conv.form;
  // Gray uses black ink alone: 0.25 becomes K = 0.75.
  if (std::holds_alternative<converter::Gray>(f)) return {0, 0, 0, 1.0f - clamp01(comp(c, 0))};
  if (std::holds_alternative<converter::Cmyk>(f)) {
    return {clamp01(comp(c, 0)), clamp01(comp(c, 1)), clamp01(comp(c, 2)), clamp01(comp(c, 3))};
  }
  // Black stands in when an interpreter form has no source, and kFormula when no transform is
  // attached.
  std::array<float, 3> rgb{0, 0, 0};
  const RgbTransform* transform = nullptr;
  if (auto* direct = std::get_if<converter::Rgb>(&f)) {
    rgb = {comp(c, 0), comp(c, 1), comp(c, 2)};
    transform = direct->transform.get();
  } else if (auto* irgb = std::get_if<converter::InterpreterRgb>(&f)) {
    if (irgb->source) rgb = irgb->source->to_rgb(c);
    transform = irgb->transform.get();
  }
  return convert_rgb_to_cmyk(transform ? *transform : kFormula,
                             {clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2])});
}

InkVector color_to_inks(const ColorConverter& conv, std::span<const float> c) {
  // A colour that cannot be converted becomes an empty ink list here; callers that must tell the
  // two apart need color_to_inks_if_convertible.
  return color_to_inks_if_convertible(conv, c).value_or(InkVector(InkPairs{}));
}

std::optional<InkVector> color_to_inks_if_convertible(const ColorConverter& conv,
                                                      std::span<const float> c) {
  // Alternate converters chain through tint transforms; the chain was bounded when it was
  // resolved, so this loop ends after at most that many steps.
  const ColorConverter* cur = &conv;
  // Declared outside the loop because `c` points into it from one round to the next.
  std::array<float, limits::kMaxFunctionOutputs> buffer{};
  for (;;) {
    const auto& f = cur->form;
    if (converts_to_process(*cur)) {
      const std::array<float, 4> cmyk = process_inks(*cur, c);
      return process_pairs(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    }
    if (auto* spots = std::get_if<converter::Spots>(&f)) {
      InkPairs pairs;
      for (std::size_t j = 0; j < spots->indices.size(); ++j) {
        // `j` counts skipped colorants too, which keeps tints matched to their inks: indices {4,
        // kNoColorant, 5} with tints {0.2, 0.9, 0.7} give {4, 0.2} and {5, 0.7}.
        if (spots->indices[j] != kNoColorant)
          pairs.push_back({spots->indices[j], clamp01(comp(c, j))});
      }
      return pairs;
    }
    if (std::holds_alternative<converter::EveryColorant>(f)) {
      return EveryColorant{clamp01(comp(c, 0))};
    }
    if (auto* indexed = std::get_if<converter::Indexed>(&f)) {
      if (!indexed->palette) return InkPairs{};
      float v = std::floor(comp(c, 0) + 0.5f);
      // Rounds to the nearest entry, so 2.5 selects 3. The test `!(v > 0)` sends NaN and negatives
      // to 0 before the cast, which is undefined for values outside the integer's range, and `n`
      // stays within 0..255.
      std::size_t n = !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<std::size_t>(v);
      return (*indexed->palette)[n];
    }
    if (auto* alt = std::get_if<converter::Alternate>(&f)) {
      if (!alt->space || !alt->space->tint_transform || !alt->alternate) return std::nullopt;
      const PdfFunction& fn = *alt->space->tint_transform;
      // `n` must not exceed the size of `buffer`, as the span below is built from it directly.
      std::size_t n = fn.outputs();
      // `c` may already point into `buffer`: evaluate reads all inputs before it writes.
      if (!fn.evaluate(c, std::span<float>(buffer.data(), n))) return std::nullopt;
      c = std::span<const float>(buffer.data(), n);
      cur = alt->alternate.get();
      continue;
    }
    if (auto* lum = std::get_if<converter::Luminosity>(&f)) {
      // Light becomes ink on colorant 0: a luminosity of 1 leaves 0 ink, and 0 leaves full ink.
      return InkPairs{{0, 1.0f - clamp01(luminosity_y(*lum, c))}};
    }
    return InkPairs{};  // nothing
  }
}

ColorantSet colorspace_ink_indices(const ColorConverter& conv) {
  const ColorConverter* cur = &conv;
  // The step limit ends this walk whatever the chain looks like; running out of steps gives
  // none().
  for (std::uint32_t step = 0; step <= limits::kMaxColorSpaceDepth + 1; ++step) {
    const auto& f = cur->form;
    if (std::holds_alternative<converter::Gray>(f) || std::holds_alternative<converter::Cmyk>(f) ||
        std::holds_alternative<converter::Rgb>(f) ||
        std::holds_alternative<converter::InterpreterRgb>(f)) {
      return ColorantSet::list({0, 1, 2, 3});
    }
    if (auto* spots = std::get_if<converter::Spots>(&f)) {
      ColorantList list;
      for (ColorantIndex i : spots->indices) {
        if (i != kNoColorant) list.push_back(i);
      }
      return ColorantSet::list(std::move(list));
    }
    if (std::holds_alternative<converter::EveryColorant>(f)) return ColorantSet::every();
    if (auto* indexed = std::get_if<converter::Indexed>(&f)) return indexed->base_set;
    if (auto* alt = std::get_if<converter::Alternate>(&f)) {
      if (!alt->alternate) return ColorantSet::none();
      cur = alt->alternate.get();
      continue;
    }
    if (std::holds_alternative<converter::Luminosity>(f)) return ColorantSet::list({0});
    return ColorantSet::none();
  }
  return ColorantSet::none();
}

}  // namespace tunsel
