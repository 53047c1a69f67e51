// Resolving colour spaces into converters for one page recording.
//
// Runs on the recording thread only: it appends spot colours to the page's colorant table,
// adds warnings to the page's set and fills the context's transform caches.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "tunsel/colorant.h"
#include "tunsel/ink/color_converter.h"
#include "tunsel/ink/color_space.h"
#include "tunsel/ink/icc_profile.h"
#include "tunsel/ink/rgb_transform.h"
#include "tunsel/record_warning.h"

namespace tunsel {

// The conversion settings and caches of one recording. A page recorder holds two: a normal
// one and one in luminosity mode, sharing the page's table and warnings.
struct InkContext {
  SharedIccProfile cmyk_profile;  // output CMYK profile; none: the simple formula
  SharedIccProfile rgb_profile;   // source of RGB without an embedded profile; none: sRGB
  bool black_point_compensation = false;
  bool convert_spots = false;  // spot colours go to process through their alternate
  bool luminosity = false;

  // Caches, filled on first need.
  std::unordered_map<std::uint64_t, SharedRgbTransform> transform_cache;  // by profile identity
  SharedRgbTransform default_transform;
  // Colour-engine conversions of ICCBased spaces that are not RGB, by profile identity:
  // building one costs far more than a colour, and paints resolve their space every time.
  std::unordered_map<std::uint64_t, SharedRgbSource> rgb_source_cache;
};

// Never fails: what it cannot convert becomes the nothing form (with "unsupported-color-space"
// where the space itself is the problem).
ColorConverter resolve_colorspace_inks(InkContext& context, const SharedColorSpace& space,
                                       ColorantTable& colorants, RecordWarningSet& warnings);

// The RGB → CMYK transform for RGB colours with the given embedded profile (null: none).
SharedRgbTransform rgb_transform_for_source(InkContext& context, const EmbeddedProfile* embedded,
                                            RecordWarningSet& warnings);

// The 256 palette entries of an Indexed space through the base converter; entries past
// hival repeat hival's colour; entries the lookup table does not cover are empty.
std::array<InkVector, 256> build_indexed_palette(const ColorSpaceDesc& indexed,
                                                 const ColorConverter& base);

}  // namespace tunsel
