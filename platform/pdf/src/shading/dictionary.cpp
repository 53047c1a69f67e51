/*
 * Reads a shading dictionary into a plain description, and its functions in a separate step. A
 * shading pattern takes the same path after one step to its Shading entry.
 * read_shading_functions() goes back to the object kept in the description, so it needs one that
 * read_shading() has filled.
 */
#include <algorithm>

#include "number_arrays.h"
#include "platform/pdf/limits.h"
#include "platform/pdf/shading.h"

namespace tunsel::platform::pdf {
namespace {

// A shading names its space like content does, except that it has no resources to look a
// name up in: device spaces by name, anything else is the space object itself.
ColorSpaceRef space_ref(const Object& space) {
  ColorSpaceRef ref;
  if (auto name = space.as_name()) {
    // Gray returns the reference untouched, so it relies on the default device of ColorSpaceRef.
    if (*name == "DeviceGray" || *name == "G") return ref;
    if (*name == "DeviceRGB" || *name == "RGB") {
      ref.device = ColorSpaceRef::Device::Rgb;
      return ref;
    }
    if (*name == "DeviceCMYK" || *name == "CMYK") {
      ref.device = ColorSpaceRef::Device::Cmyk;
      return ref;
    }
  }
  // Names other than the device ones land here too, kept as the object itself.
  ref.device = ColorSpaceRef::Device::None;
  ref.object = space.resolve();
  return ref;
}

}  // namespace

ShadingDescription read_shading(const Object& shading_ref) {
  ShadingDescription out;
  out.object = shading_ref;
  const Object shading = shading_ref.resolve();
  out.type = shading.get("ShadingType").as_int().value_or(0);
  out.color_space = space_ref(shading.get("ColorSpace"));
  out.is_dictionary = shading.is_dict();
  // Type and colour space are already set here; callers tell this case by is_dictionary.
  if (!out.is_dictionary) return out;
  Object background = shading.get("Background");
  // A longer array is ignored whole, not cut to the limit.
  if (background.is_array() && background.size() <= limits::kMaxColorComponents) {
    out.background = detail::numbers_of(background, limits::kMaxColorComponents);
  }
  out.domain = detail::numbers_of(shading.get("Domain"), 4);
  Object extend = shading.get("Extend");
  out.extend = {extend.at(0).as_bool().value_or(false), extend.at(1).as_bool().value_or(false)};
  // Six numbers fit a radial shading's two circles; an axial one uses four.
  out.coords = detail::numbers_of(shading.get("Coords"), 6);
  out.matrix = detail::numbers_of(shading.get("Matrix"), 6);
  return out;
}

ShadingDescription read_shading_pattern(const Object& pattern) {
  return read_shading(pattern.get("Shading"));
}

std::vector<FunctionDescription> read_shading_functions(const ShadingDescription& shading) {
  std::vector<FunctionDescription> out;
  FunctionReadBudget budget;  // one for all the shading's functions
  const Object f = shading.object.resolve().get("Function");
  const Object fn = f.resolve();
  if (fn.is_array()) {
    const std::size_t n = std::min(fn.size(), limits::kMaxColorComponents);
    for (std::size_t i = 0; i < n; ++i) {
      auto one = read_function(fn.at(i), budget);
      // In an array each function gives one colour component, so dropping a single one would shift
      // the rest; the whole list is given up instead.
      if (!one) return {};
      out.push_back(std::move(*one));
    }
  } else if (!fn.is_null()) {
    if (auto one = read_function(f, budget)) out.push_back(std::move(*one));
  }
  return out;
}

}  // namespace tunsel::platform::pdf
