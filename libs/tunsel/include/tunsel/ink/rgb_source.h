// CalRGB, Lab and ICCBased colours on their way to sRGB, for the converters that go through
// RGB (tunsel/ink/color_converter.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "tunsel/ink/color_space.h"

namespace tunsel {

// Turns colours of CalRGB, Lab and ICCBased spaces that are not plain RGB into sRGB (0..1),
// with our own CIE maths or, for ICC profiles, a colour-engine transform made for concurrent
// use. Immutable.
class RgbSource {
 public:
  // Never fails: a profile the engine cannot use falls back to the space's /Alternate, and a
  // space without one reads its components as RGB.
  static std::shared_ptr<const RgbSource> make(SharedColorSpace space);
  ~RgbSource();

  // Black when the conversion fails.
  std::array<float, 3> to_rgb(std::span<const float> components) const;

 private:
  RgbSource() = default;
  SharedColorSpace space_;
  std::shared_ptr<const RgbSource> fallback_;  // the /Alternate of an unusable profile
  void* icc_transform_ = nullptr;              // cmsHTRANSFORM, profile → sRGB float
  std::uint32_t icc_inputs_ = 0;
};

using SharedRgbSource = std::shared_ptr<const RgbSource>;

}  // namespace tunsel
