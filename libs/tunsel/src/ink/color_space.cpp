/*
 * Derives the component count, component ranges and broad family of a described colour space. The
 * ranges are sized by the count, and the family of an ICC-based space depends on it as well. For
 * such a space the count comes from the declared number, then the profile header, then the
 * alternate space, which may lead back into component_count.
 */
#include "tunsel/ink/color_space.h"

#include "tunsel/limits.h"

namespace tunsel {

IccDataSpace icc_data_space(const std::vector<std::uint8_t>* profile) {
  if (!profile || profile->size() < 20) return IccDataSpace::Unknown;
  // An ICC header holds its colour space signature in bytes 16 to 19, hence the minimum of 20
  // bytes above. Signatures are four characters, padded with spaces.
  std::string sig(reinterpret_cast<const char*>(profile->data()) + 16, 4);
  if (sig == "GRAY") return IccDataSpace::Gray;
  if (sig == "RGB ") return IccDataSpace::Rgb;
  if (sig == "CMYK") return IccDataSpace::Cmyk;
  if (sig == "Lab ") return IccDataSpace::Lab;
  return IccDataSpace::Other;
}

namespace {

std::uint32_t icc_components(const ColorSpaceDesc& s) {
  // A declared count wins over the profile. With n = 0 a CMYK profile gives 4; if neither the
  // profile nor an alternate settles it, the count is 0.
  if (s.icc.n != 0) return s.icc.n;
  switch (icc_data_space(s.icc.bytes.get())) {
    case IccDataSpace::Gray: return 1;
    case IccDataSpace::Rgb:
    case IccDataSpace::Lab: return 3;
    case IccDataSpace::Cmyk: return 4;
    default: return s.alternate ? component_count(*s.alternate) : 0;
  }
}

}  // namespace

std::uint32_t component_count(const ColorSpaceDesc& s) {
  switch (s.kind) {
    case ColorSpaceKind::DeviceGray:
    case ColorSpaceKind::CalGray:
    case ColorSpaceKind::Indexed:
    case ColorSpaceKind::Separation:
    case ColorSpaceKind::Pattern: return 1;
    case ColorSpaceKind::DeviceRGB:
    case ColorSpaceKind::CalRGB:
    case ColorSpaceKind::Lab: return 3;
    case ColorSpaceKind::DeviceCMYK: return 4;
    case ColorSpaceKind::ICCBased: return icc_components(s);
    case ColorSpaceKind::DeviceN: return static_cast<std::uint32_t>(s.colorant_names.size());
  }
  return 1;
}

std::vector<std::pair<float, float>> component_ranges(const ColorSpaceDesc& s) {
  std::uint32_t n = component_count(s);
  std::vector<std::pair<float, float>> r(n, {0.0f, 1.0f});
  if (s.kind == ColorSpaceKind::Lab && n == 3) {
    r[0] = {0.0f, 100.0f};
    r[1] = {s.cal.lab_range[0], s.cal.lab_range[1]};
    r[2] = {s.cal.lab_range[2], s.cal.lab_range[3]};
  } else if (s.kind == ColorSpaceKind::ICCBased) {
    // Both ends of a pair must be present. With three components and only four range values,
    // components 0 and 1 take theirs and component 2 keeps 0..1.
    for (std::uint32_t i = 0; i < n && 2 * i + 1 < s.range.size(); ++i) {
      r[i] = {s.range[2 * i], s.range[2 * i + 1]};
    }
  } else if (s.kind == ColorSpaceKind::Indexed && n == 1) {
    // An indexed colour is a palette position, so its range runs up to the highest index instead
    // of 1.
    r[0] = {0.0f, static_cast<float>(s.hival)};
  }
  return r;
}

ColorFamily colorspace_family(const ColorSpaceDesc& s) {
  // Indexed chains are followed a bounded number of steps: a base is never Indexed in a valid
  // file, and a hostile chain must not recurse without end.
  const ColorSpaceDesc* space = &s;
  // If the limit is reached while the space is still Indexed, the switch below falls to its
  // default and answers Other.
  for (std::uint32_t depth = 0;
       depth < limits::kMaxColorSpaceDepth && space->kind == ColorSpaceKind::Indexed; ++depth) {
    if (!space->base) return ColorFamily::Other;
    space = space->base.get();
  }
  switch (space->kind) {
    case ColorSpaceKind::DeviceCMYK: return ColorFamily::Cmyk;
    case ColorSpaceKind::DeviceGray:
    case ColorSpaceKind::CalGray: return ColorFamily::Gray;
    case ColorSpaceKind::DeviceRGB:
    case ColorSpaceKind::CalRGB: return ColorFamily::Rgb;
    case ColorSpaceKind::Lab: return ColorFamily::Lab;
    case ColorSpaceKind::Separation:
    case ColorSpaceKind::DeviceN: return ColorFamily::Spot;
    case ColorSpaceKind::ICCBased:
      switch (component_count(*space)) {
        case 1: return ColorFamily::Gray;
        case 4: return ColorFamily::Cmyk;
        // One or four components settle the family by count alone, but RGB and Lab both have
        // three, so the profile header decides. Without a readable header the answer is Other,
        // even when the count was declared.
        case 3: {
          auto ds = icc_data_space(space->icc.bytes.get());
          if (ds == IccDataSpace::Rgb) return ColorFamily::Rgb;
          if (ds == IccDataSpace::Lab) return ColorFamily::Lab;
          return ColorFamily::Other;
        }
        default: return ColorFamily::Other;
      }
    default: return ColorFamily::Other;
  }
}

}  // namespace tunsel
