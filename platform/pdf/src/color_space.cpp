/*
 * Reads a PDF colour space, given as a name or an array, into a shared description. The family
 * name selects a kind, and the kind decides which array elements are read. Base and alternate
 * spaces are read by the same function one level deeper, so the result is a chain of descriptions.
 * An unknown family gives null, while many damaged details only leave their field at its default.
 */
#include "platform/pdf/color_space.h"

#include <algorithm>

#include "number_arrays.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

template <std::size_t N>
void read_into(const Object& array, std::array<float, N>& out) {
  // A wrong length leaves all of `out` as it was; a non-number element leaves only its own slot
  // unchanged.
  if (array.size() != N) return;
  for (std::size_t i = 0; i < N; ++i) {
    if (auto v = array.at(i).as_number()) out[i] = static_cast<float>(*v);
  }
}

std::optional<ColorSpaceKind> kind_of_name(const std::string& name) {
  if (name == "DeviceGray" || name == "G") return ColorSpaceKind::DeviceGray;
  if (name == "CalGray") return ColorSpaceKind::CalGray;
  if (name == "DeviceRGB" || name == "RGB") return ColorSpaceKind::DeviceRGB;
  if (name == "DeviceCMYK" || name == "CMYK") return ColorSpaceKind::DeviceCMYK;
  if (name == "CalRGB") return ColorSpaceKind::CalRGB;
  if (name == "Lab") return ColorSpaceKind::Lab;
  if (name == "ICCBased") return ColorSpaceKind::ICCBased;
  if (name == "Indexed" || name == "I") return ColorSpaceKind::Indexed;
  if (name == "Separation") return ColorSpaceKind::Separation;
  if (name == "DeviceN") return ColorSpaceKind::DeviceN;
  if (name == "Pattern") return ColorSpaceKind::Pattern;
  return std::nullopt;
}

void read_calibration(const Object& params, ColorSpaceKind kind, CalibrationParams& cal) {
  read_into(params.get("WhitePoint"), cal.white_point);
  read_into(params.get("BlackPoint"), cal.black_point);
  // CalGray has a single number as Gamma, so only the first slot is set; CalRGB has an array of
  // three.
  if (kind == ColorSpaceKind::CalGray) {
    if (auto g = params.get("Gamma").as_number()) cal.gamma[0] = static_cast<float>(*g);
  } else {
    read_into(params.get("Gamma"), cal.gamma);
  }
  read_into(params.get("Matrix"), cal.matrix);
  read_into(params.get("Range"), cal.lab_range);
}

std::vector<std::string> colorant_names_of(const Object& names, ColorSpaceKind kind) {
  std::vector<std::string> out;
  if (kind == ColorSpaceKind::Separation) {
    if (auto n = names.as_name()) out.push_back(*n);
    return out;
  }
  const std::size_t n = names.size();
  // Too many names, or one element that is no name, gives an empty list rather than a partial one,
  // whose names would no longer match the components by position.
  if (n > limits::kMaxColorComponents) return out;
  for (std::size_t i = 0; i < n; ++i) {
    auto name = names.at(i).as_name();
    if (!name) return {};
    out.push_back(*name);
  }
  return out;
}

SharedColorSpaceDescription space_at(const Object& value, std::uint32_t depth) {
  // Ends the recursion for a space that names itself as its base or alternate. The outermost space
  // has depth 0, so depths up to and including the limit are read.
  if (depth > limits::kMaxColorSpaceDepth) return nullptr;
  Object space = value.resolve();
  auto desc = std::make_shared<ColorSpaceDescription>();
  std::string family;
  if (auto name = space.as_name()) {
    family = *name;
  } else if (space.is_array() && space.size() > 0) {
    // An array that doesn't start with a name gives "", which matches no family and so ends in
    // null below.
    family = space.at(0).as_name().value_or("");
  } else {
    return nullptr;
  }
  auto kind = kind_of_name(family);
  if (!kind) return nullptr;
  desc->kind = *kind;
  const bool is_array = space.is_array();
  switch (*kind) {
    case ColorSpaceKind::DeviceGray:
    case ColorSpaceKind::DeviceRGB:
    case ColorSpaceKind::DeviceCMYK: break;
    case ColorSpaceKind::CalGray:
    case ColorSpaceKind::CalRGB:
    case ColorSpaceKind::Lab: {
      if (!is_array) {
        // A bare /CalRGB name has no parameters; read it as its device counterpart.
        if (*kind == ColorSpaceKind::CalGray)
          desc->kind = ColorSpaceKind::DeviceGray;
        else if (*kind == ColorSpaceKind::CalRGB)
          desc->kind = ColorSpaceKind::DeviceRGB;
        break;
      }
      read_calibration(space.at(1), *kind, desc->cal);
      break;
    }
    case ColorSpaceKind::ICCBased: {
      Object stream = space.at(1);
      if (!stream.is_dict()) return nullptr;
      // Clamped before narrowing: an N of -1 becomes 0 instead of a huge unsigned count.
      desc->icc.n = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(stream.get("N").as_int().value_or(0), 0,
                                   static_cast<std::int64_t>(limits::kMaxColorComponents)));
      // The object number identifies the profile; an object without one falls back to the address
      // of the resolved object.
      if (auto id = stream.id())
        desc->icc.identity = id->number;
      else
        desc->icc.identity = reinterpret_cast<std::uintptr_t>(stream.identity());
      // A profile that can't be decoded or exceeds the cap leaves `bytes` unset, but the space is
      // still returned with its N, Alternate and Range.
      auto bytes = stream.decode_stream(limits::kMaxIccProfileBytes);
      if (bytes) {
        desc->icc.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
      }
      Object alternate = stream.get("Alternate");
      if (!alternate.is_null()) desc->alternate = space_at(alternate, depth + 1);
      desc->range = detail::floats_of(stream.get("Range"), 2 * limits::kMaxColorComponents);
      break;
    }
    case ColorSpaceKind::Indexed: {
      if (!is_array) return nullptr;
      desc->base = space_at(space.at(1), depth + 1);
      // Unlike a missing alternate, a missing base makes the whole space null, since the lookup
      // bytes are colours of that base.
      if (!desc->base) return nullptr;
      desc->hival = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(space.at(2).as_int().value_or(0), 0, 255));
      Object lookup = space.at(3);
      // Room for 256 entries of the most components. A longer string is cut to this size, but a
      // longer stream fails to decode and leaves the table empty.
      const std::size_t cap = 256 * limits::kMaxColorComponents;
      if (auto text = lookup.as_string()) {
        desc->lookup.assign(text->begin(), text->begin() + std::min(text->size(), cap));
      } else if (lookup.is_stream()) {
        auto bytes = lookup.decode_stream(cap);
        if (bytes) desc->lookup = std::move(*bytes);
      }
      break;
    }
    case ColorSpaceKind::Separation:
    case ColorSpaceKind::DeviceN: {
      if (!is_array) return nullptr;
      desc->colorant_names = colorant_names_of(space.at(1), *kind);
      // May be null without failing the space, so users of the description must check it.
      desc->alternate = space_at(space.at(2), depth + 1);
      desc->tint_transform = read_function(space.at(3));
      break;
    }
    case ColorSpaceKind::Pattern:
      // The optional second element is the underlying space, which gives uncoloured patterns their
      // colour.
      if (is_array && space.size() > 1) desc->base = space_at(space.at(1), depth + 1);
      break;
  }
  return desc;
}

}  // namespace

SharedColorSpaceDescription read_color_space(const Object& space) { return space_at(space, 0); }

}  // namespace tunsel::platform::pdf
