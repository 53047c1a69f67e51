// Colour components turned into inks, remembering the last conversion: neighbouring pixels of
// a shading often carry exactly the same components (flat patches, clamped function ends),
// and those reuse the inks instead of converting again.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "tunsel/ink/color_converter.h"
#include "tunsel/limits.h"

namespace tunsel {

class CachedInks {
 public:
  explicit CachedInks(const ColorConverter& converter) : converter_(&converter) {}

  // color_to_inks of `components` (at most limits::kMaxFunctionOutputs are compared; the
  // caller passes no more). `converted` tells whether the result differs in storage from the
  // last call's, i.e. whether a conversion ran.
  const InkVector& inks(std::span<const float> components, bool& converted);

 private:
  const ColorConverter* converter_;
  std::array<float, limits::kMaxFunctionOutputs> last_{};
  std::size_t count_ = 0;
  bool valid_ = false;
  InkVector inks_;
};

}  // namespace tunsel
