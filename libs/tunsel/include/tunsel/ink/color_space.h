// A colour space as the ink model uses it: the reader's description
// (platform/pdf/color_space.h) with its functions built for evaluation.
//
// The recorder makes one of these per colour space it meets; the ink model
// resolves it into a `ColorConverter` (tunsel/ink/color_converter.h). Immutable once built
// and shared by reference count, since converters keep it for render-time conversions.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/pdf/color_space.h"
#include "tunsel/display_list.h"
#include "tunsel/function.h"

namespace tunsel {

// The family, calibration parameters and embedded profile as the reader describes them.
using platform::pdf::CalibrationParams;
using platform::pdf::ColorSpaceKind;
using platform::pdf::EmbeddedProfile;

struct ColorSpaceDesc;
using SharedColorSpace = std::shared_ptr<const ColorSpaceDesc>;

// The reader's description, whose plain fields (kind, colorant names, calibration, profile,
// range, hival, lookup) the ink model reads as they are, with its nested parts built. An
// Indexed lookup table shorter than (hival + 1) × base components leaves the entries past its
// end without colour.
struct ColorSpaceDesc : platform::pdf::ColorSpaceDescription {
  // Built from the description's members of the same names, which these hide; those are left
  // empty, so each part has one live copy.
  //
  // Separation/DeviceN: the alternate space; ICCBased: /Alternate (may be null).
  SharedColorSpace alternate;
  // Separation/DeviceN: components → alternate components. Null when missing, unreadable or
  // failing validation.
  SharedFunction tint_transform;
  // Indexed: the base space. Pattern: the underlying space of uncoloured patterns, may be null.
  SharedColorSpace base;
};

// The data colour space of an ICC profile header (bytes 16-19).
enum class IccDataSpace : std::uint8_t { Unknown, Gray, Rgb, Cmyk, Lab, Other };
IccDataSpace icc_data_space(const std::vector<std::uint8_t>* profile);

// Components of a colour: 1 gray/Separation/Indexed/Pattern(uncoloured base excluded), 3 RGB,
// CalRGB, Lab, 4 CMYK; ICCBased its /N (or the profile's own count when /N is 0); DeviceN the
// number of names.
std::uint32_t component_count(const ColorSpaceDesc& space);

// (min, max) per component as images decode them: 0..1, except Lab (0..100, then the a and b
// ranges), ICCBased /Range, Indexed 0..hival.
std::vector<std::pair<float, float>> component_ranges(const ColorSpaceDesc& space);

// The colour family byte of items painted in this space; an Indexed space has its base's.
ColorFamily colorspace_family(const ColorSpaceDesc& space);

}  // namespace tunsel
