/*
 * Turns the paint of a drawing call into an item paint, choosing the route by the kind of colour.
 * Shading and tiling patterns are handed to their own converters, while a plain colour is resolved
 * to its space here, converted to inks and returned with the record's alpha. An empty result means
 * there is nothing to paint.
 */
#include "paint_conversion.h"

#include <span>

#include "pattern_conversion.h"
#include "shading/shading_conversion.h"

namespace tunsel::record {
namespace {

// Other kinds get false whatever their component count, so their zero amounts stay in the ink
// vector.
bool is_four_component_cmyk(const ColorSpaceDesc& space) {
  if (space.kind == ColorSpaceKind::DeviceCMYK) return true;
  return space.kind == ColorSpaceKind::ICCBased && component_count(space) == 4;
}

}  // namespace

std::optional<ConvertedPaint> convert_paint(RecordingContext& context, bool luminosity,
                                            const platform::pdf::PaintRecord& record,
                                            std::uint32_t depth) {
  if (record.paint == nullptr) return std::nullopt;
  const platform::pdf::ColorState& color = *record.paint;
  if (color.kind == platform::pdf::PaintKind::ShadingPattern) {
    const auto& m = color.pattern_matrix;
    // The final true lets the shading's Background entry apply, unlike the sh operator, which
    // passes false.
    return convert_shading(context, luminosity, color.pattern.get("Shading"),
                           Affine{m.a, m.b, m.c, m.d, m.e, m.f}, record.alpha, true);
  }
  if (color.kind == platform::pdf::PaintKind::TilingPattern)
    return convert_tiling(context, depth, luminosity, record);
  if (color.kind != platform::pdf::PaintKind::Color) return std::nullopt;
  const ResolvedSpace& resolved = context.resolve(color.space, luminosity);
  // A space that paints nothing is a normal outcome, so no warning is recorded, unlike the failed
  // conversion below.
  if (!resolved.space || resolved.converter->is_nothing()) return std::nullopt;

  auto converted = color_to_inks_if_convertible(
      *resolved.converter, std::span<const float>(color.components.data(), color.count));
  if (!converted) {
    // Its tint transform fails for this colour: the object is left out, and the page says so.
    context.warnings.insert(RecordWarning::UnsupportedColorSpace);
    return std::nullopt;
  }
  InkVector inks = std::move(*converted);
  // Amounts 0, 0.5, 0 and 1 keep just the 0.5 and 1 pairs.
  if (!inks.is_every_colorant() && record.overprint && !luminosity &&
      record.overprint_mode == platform::pdf::OverprintMode::NonZero &&
      is_four_component_cmyk(*resolved.space)) {
    // Exactly zero only: a NaN amount stays.
    inks.mutable_pairs()->retain([](const InkPair& pair) { return !(pair.amount == 0.0f); });
  }
  return ConvertedPaint{ItemPaint(std::move(inks)), record.alpha,
                        colorspace_family(*resolved.space)};
}

}  // namespace tunsel::record
