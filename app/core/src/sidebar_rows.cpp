/*
 * Turns inks, ink coverage and the objects found at a point of a page into the texts and colours
 * of list rows. The functions keep no state: each builds its result from its arguments alone.
 * Sentences are translated as templates whose placeholders take figures already formatted to a
 * fixed number of decimals.
 */
#include "tunsel-app/sidebar_rows.h"

#include <algorithm>
#include <cmath>

#include "platform/pdf/blend_mode_names.h"
#include "platform/text/number_form.h"

namespace tunsel::app {
namespace {

using platform::text::fixed_decimal;

std::string tr(Language language, std::string_view english) {
  return std::string(lookup_translation(language, english));
}

std::string on_off(bool on, Language language) { return tr(language, on ? "on" : "off"); }

// One RGB channel from its complementary ink and black, both as shares of 1: ink 0.5 with black
// 0.2 gives 0.5 × 0.8 × 255 = 102. The clamp comes before the cast because converting a negative
// double to an unsigned type is undefined.
std::uint32_t channel(float ink, float black) {
  const double v = std::round((1.0 - ink) * (1.0 - black) * 255.0);
  return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

// Packed as 0xRRGGBB, with cyan taking away red, magenta green and yellow blue: full cyan alone
// gives 0x00FFFF.
Rgb ink_swatch_rgb(const ViewInk& ink) {
  const float k = ink.cmyk[3];
  return channel(ink.cmyk[0], k) << 16 | channel(ink.cmyk[1], k) << 8 | channel(ink.cmyk[2], k);
}

// A spot ink's name is shown as it stands; only process ink names are looked up for translation.
std::string ink_display_name(const ViewInk& ink, Language language) {
  return ink.spot ? ink.name : tr(language, ink.name);
}

// Empty unless the coverage belongs to this page and this overprint setting, so figures from an
// earlier state never appear beside the current inks.
std::string ink_coverage_figure(const std::optional<PageCoverage>& coverage, std::uint64_t page,
                                bool simulate_overprint, std::size_t index) {
  if (!coverage || coverage->page != page || coverage->simulate_overprint != simulate_overprint ||
      index >= coverage->inks.size()) {
    return {};
  }
  // Coverage is a share of 1: 0.1234 becomes "12.3%".
  return fixed_decimal(coverage->inks[index] * 100, 1) + "%";
}

std::string inspection_heading(const Inspection& inspection, Language language) {
  return translate(language, "At {0}, {1} pt · {2} objects",
                   {fixed_decimal(inspection.x, 2), fixed_decimal(inspection.y, 2),
                    std::to_string(inspection.objects.size())});
}

// Two spaces of indent for each level of depth, capped at 64 levels so that very deep nesting
// cannot grow the label without bound.
std::string inspected_object_label(const InspectObject& object, Language language) {
  std::string label;
  for (std::uint64_t i = 0; i < object.depth && i < 64; ++i) label += "  ";
  return label + tr(language, object_kind_text(object.kind));
}

// The overprint, blend and box lines are there for every object; the later ones depend on what the
// object has.
std::vector<std::string> inspected_object_details(const InspectObject& object,
                                                  const std::vector<ViewInk>& inks,
                                                  Language language) {
  std::vector<std::string> lines;
  lines.push_back(translate(language, "Overprint: {0} · opacity: {1}%",
                            {on_off(object.overprint, language),
                             fixed_decimal(static_cast<double>(object.opacity) * 100, 0)}));
  std::string mask = tr(language, "none");
  // Only "none" is translated; the two mask kinds stay in English in every language.
  if (object.soft_mask) mask = *object.soft_mask == SoftMaskKind::Alpha ? "alpha" : "luminosity";
  lines.push_back(translate(language, "Blend: {0} · soft mask: {1}",
                            {platform::pdf::blend_mode_name(object.blend_mode), mask}));
  const Box& b = object.bbox;
  lines.push_back(translate(language, "Box: {0}, {1} · {2} × {3} pt",
                            {fixed_decimal(b.x, 2), fixed_decimal(b.y, 2),
                             fixed_decimal(b.width, 2), fixed_decimal(b.height, 2)}));
  if (object.stroke_width) {
    lines.push_back(
        translate(language, "Stroke: {0} pt", {fixed_decimal(*object.stroke_width, 3)}));
  }
  if (const auto& image = object.image) {
    lines.push_back(translate(language, "Image: {0} × {1} px · {2} × {3} ppi",
                              {std::to_string(image->width), std::to_string(image->height),
                               fixed_decimal(image->ppi_x, 1), fixed_decimal(image->ppi_y, 1)}));
    if (image->alpha != ImageAlphaKind::None) {
      lines.push_back(translate(language, "Image alpha: {0}",
                                {image->alpha == ImageAlphaKind::SoftMask ? "soft-mask" : "mask"}));
    }
  }
  if (const auto& group = object.group) {
    lines.push_back(
        translate(language, "Group: isolated {0}, knockout {1}",
                  {on_off(group->isolated, language), on_off(group->knockout, language)}));
  }
  for (const InspectInk& ink : object.inks) {
    // `colorant` is an index into `inks`. One beyond the list has no name to show, so its line is
    // left out.
    if (ink.colorant >= inks.size()) continue;
    lines.push_back(ink_display_name(inks[ink.colorant], language) + ": " +
                    fixed_decimal(static_cast<double>(ink.value) * 100, 1) + "%");
  }
  if (object.white_overprint) {
    lines.push_back(tr(language, "White overprint: no ink is painted."));
  }
  return lines;
}

}  // namespace tunsel::app
