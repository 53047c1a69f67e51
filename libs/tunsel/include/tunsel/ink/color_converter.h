// Colour components → ink amounts over the page's colorant table.
//
// A `ColorConverter` is resolved once per colour space and page (tunsel/ink/ink_context.h)
// and then immutable: `color_to_inks` and `colorspace_ink_indices` only read it and its shared
// transforms and palettes, so any render worker may call them at the same time.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "tunsel/colorant.h"
#include "tunsel/ink/color_space.h"
#include "tunsel/ink/rgb_source.h"
#include "tunsel/ink/rgb_transform.h"

namespace tunsel {

class ColorConverter;
using SharedColorConverter = std::shared_ptr<const ColorConverter>;

namespace converter {

struct Gray {};
struct Cmyk {};
struct Rgb {
  SharedRgbTransform transform;
};
struct InterpreterRgb {
  SharedRgbSource source;
  SharedRgbTransform transform;
};
// One colorant per component, kNoColorant for "None".
struct Spots {
  SmallVector<ColorantIndex, 4> indices;
};
struct EveryColorant {};
struct Nothing {};
struct Indexed {
  ColorantSet base_set;
  std::shared_ptr<const std::array<InkVector, 256>> palette;
};
// Separation/DeviceN converted through the tint transform into the alternate space.
struct Alternate {
  SharedColorSpace space;
  SharedColorConverter alternate;
};
enum class LuminositySource : std::uint8_t { Gray, Rgb, Cmyk, InterpreterRgb };
// One amount (1 − Y) on colorant 0: the content of luminosity soft masks.
struct Luminosity {
  LuminositySource source = LuminositySource::Gray;
  SharedRgbSource rgb;  // for InterpreterRgb
};

}  // namespace converter

class ColorConverter {
 public:
  using Form =
      std::variant<converter::Gray, converter::Cmyk, converter::Rgb, converter::InterpreterRgb,
                   converter::Spots, converter::EveryColorant, converter::Nothing,
                   converter::Indexed, converter::Alternate, converter::Luminosity>;

  ColorConverter() : form(converter::Nothing{}) {}
  template <typename F>
  ColorConverter(F f) : form(std::move(f)) {}

  bool is_nothing() const { return std::holds_alternative<converter::Nothing>(form); }

  Form form;
};

// The inks of one colour; missing components read as 0, amounts are clamped to 0..1. A tint
// transform that fails on the way gives an empty pair list.
InkVector color_to_inks(const ColorConverter& converter, std::span<const float> components);
// The same, or none when a tint transform fails on the way (the colour cannot be converted).
std::optional<InkVector> color_to_inks_if_convertible(const ColorConverter& converter,
                                                      std::span<const float> components);

// Whether the converter always paints the four process colorants, whatever the colour (gray,
// CMYK and RGB spaces); `process_inks` then gives their amounts, C, M, Y and K, the very
// amounts of `color_to_inks`. Lets a painter that converts colour per pixel keep its inks and
// change only their amounts.
bool converts_to_process(const ColorConverter& converter);
std::array<float, 4> process_inks(const ColorConverter& converter,
                                  std::span<const float> components);

// The colorants that the space's samples write to, in sample order.
ColorantSet colorspace_ink_indices(const ColorConverter& converter);

}  // namespace tunsel
