// Colour-space objects (a name or an array) read into plain descriptions.
//
// The reader copies what a space says (family, colorant names, parameters, the streams of
// ICC profiles, lookup tables and tint transforms) under the caps of limits.h; the core
// turns a description into the ink model's space and its converter. Descriptions are
// immutable once read and shared by reference count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/function.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

enum class ColorSpaceKind : std::uint8_t {
  DeviceGray,
  DeviceRGB,
  DeviceCMYK,
  CalGray,
  CalRGB,
  Lab,
  ICCBased,
  Indexed,
  Separation,
  DeviceN,
  Pattern,
};

// CalGray, CalRGB and Lab parameters, with the defaults of the PDF standard. WhitePoint is
// required by the standard; a missing one is taken as D65.
struct CalibrationParams {
  std::array<float, 3> white_point{0.9505f, 1.0f, 1.089f};
  std::array<float, 3> black_point{0, 0, 0};
  std::array<float, 3> gamma{1, 1, 1};                     // CalGray uses gamma[0]
  std::array<float, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};  // CalRGB: XA YA ZA XB YB ZB XC YC ZC
  std::array<float, 4> lab_range{-100, 100, -100, 100};    // Lab: amin amax bmin bmax
};

// The ICC profile stream of an ICCBased space.
struct EmbeddedProfile {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the decoded stream; may be null
  // Keys the transform caches of a recording: equal for the same profile stream, distinct for
  // distinct ones (the stream's object number serves).
  std::uint64_t identity = 0;
  std::uint32_t n = 0;  // the stream's /N
};

struct ColorSpaceDescription;
using SharedColorSpaceDescription = std::shared_ptr<const ColorSpaceDescription>;

struct ColorSpaceDescription {
  ColorSpaceKind kind = ColorSpaceKind::DeviceGray;

  // Separation: the one colorant name; DeviceN: one per component ("None" allowed). Empty
  // when the names could not be read (more than limits::kMaxColorComponents, or not names).
  std::vector<std::string> colorant_names;
  // Separation/DeviceN: the alternate space; ICCBased: /Alternate (may be null).
  SharedColorSpaceDescription alternate;
  // Separation/DeviceN: components → alternate components. None when missing or unreadable.
  std::optional<FunctionDescription> tint_transform;

  CalibrationParams cal;     // CalGray, CalRGB, Lab
  EmbeddedProfile icc;       // ICCBased
  std::vector<float> range;  // ICCBased /Range (2n values); empty for the defaults

  // Indexed: the base space, the highest index (0..255) and the lookup table as stored (at
  // most 256 × limits::kMaxColorComponents bytes). Pattern: `base` is the underlying space of
  // uncoloured patterns, may be null.
  SharedColorSpaceDescription base;
  std::uint32_t hival = 0;
  std::vector<std::uint8_t> lookup;
};

// The description of a colour-space object; null when the object is not a colour space the
// reader can describe (unknown family, broken structure, nesting past
// limits::kMaxColorSpaceDepth). A bare /CalGray or /CalRGB name reads as its device space.
SharedColorSpaceDescription read_color_space(const Object& space);

}  // namespace tunsel::platform::pdf
