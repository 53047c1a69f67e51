#include "shading/cached_inks.h"

#include <algorithm>
#include <cstring>

namespace tunsel {

const InkVector& CachedInks::inks(std::span<const float> components, bool& converted) {
  // Compared bit for bit: equal bits convert to equal inks, whatever the converter does with
  // signed zeros or NaNs.
  const std::size_t n = std::min(components.size(), last_.size());
  const bool same =
      valid_ && n == count_ && std::memcmp(last_.data(), components.data(), n * sizeof(float)) == 0;
  converted = !same;
  if (same) return inks_;
  inks_ = color_to_inks(*converter_, components);
  std::copy_n(components.begin(), n, last_.begin());
  count_ = n;
  valid_ = n == components.size();  // a longer run than we can compare is never reused
  return inks_;
}

}  // namespace tunsel
