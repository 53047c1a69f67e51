/*
 * Walks a PDF colour-space or function object and copies what it needs into descriptions handed
 * out as shared pointers. space_at recurses into base and alternate spaces, function_at into the
 * parts of a stitching function, and a space's tint transform goes from the first to the second.
 * Nested calls of the same kind pass depth + 1, so an object that refers to itself ends in null
 * instead of endless recursion. Array lengths and decoded streams are capped on the way, and no
 * state is kept between calls.
 */
#include "color_space_reader.h"

#include <algorithm>

#include "tunsel/limits.h"

namespace tunsel::record {
namespace {

using platform::pdf::Object;

// An entry that is not a number becomes 0 instead of being skipped, so the entries after it keep
// their places in min/max pairs. Entries past max are ignored.
std::vector<float> floats_of(const Object& array, std::size_t max) {
  std::vector<float> out;
  const std::size_t n = std::min(array.size(), max);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<float>(array.at(i).as_number().value_or(0)));
  return out;
}

// An array of any other length leaves out untouched, so the defaults of the description survive.
// Within an array of the right length, an entry that is not a number leaves just its own slot as
// it was.
template <std::size_t N>
void read_into(const Object& array, std::array<float, N>& out) {
  if (array.size() != N) return;
  for (std::size_t i = 0; i < N; ++i) {
    if (auto v = array.at(i).as_number()) out[i] = static_cast<float>(*v);
  }
}

SharedFunction function_at(const Object& f, std::uint32_t depth) {
  // A function at exactly the limit is still read; the one nested below it is refused.
  if (depth > limits::kMaxFunctionNesting) return nullptr;
  Object fn = f.resolve();
  if (!fn.is_dict()) return nullptr;
  auto type = fn.get("FunctionType").as_int();
  if (!type) return nullptr;
  // Domain and Range hold a minimum and a maximum per input or output, hence twice the limit.
  std::vector<float> domain = floats_of(fn.get("Domain"), 2 * limits::kMaxFunctionInputs);
  std::vector<float> range = floats_of(fn.get("Range"), 2 * limits::kMaxFunctionOutputs);
  FunctionData data;
  switch (*type) {
    case 0: {
      SampledFunctionData s;
      Object size = fn.get("Size");
      const std::size_t n = std::min(size.size(), limits::kMaxFunctionInputs);
      for (std::size_t i = 0; i < n; ++i) {
        auto v = size.at(i).as_int().value_or(0);
        // Clamped before narrowing: a Size entry of -1 becomes 0, where a plain cast would make it
        // 4294967295.
        s.size.push_back(static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, UINT32_MAX)));
      }
      s.bits_per_sample = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(fn.get("BitsPerSample").as_int().value_or(8), 0, 32));
      s.encode = floats_of(fn.get("Encode"), 2 * limits::kMaxFunctionInputs);
      s.decode = floats_of(fn.get("Decode"), 2 * limits::kMaxFunctionOutputs);
      auto bytes = fn.decode_stream(limits::kMaxSampledFunctionBytes);
      // Without its samples the function has nothing to interpolate, so a failed decode fails the
      // whole function.
      if (!bytes) return nullptr;
      s.samples = std::move(*bytes);
      data = std::move(s);
      break;
    }
    case 2: {
      ExponentialFunctionData e;
      e.c0 = floats_of(fn.get("C0"), limits::kMaxFunctionOutputs);
      e.c1 = floats_of(fn.get("C1"), limits::kMaxFunctionOutputs);
      // A missing N is read as 1, which makes the interpolation between C0 and C1 linear.
      e.n = static_cast<float>(fn.get("N").as_number().value_or(1));
      data = std::move(e);
      break;
    }
    case 3: {
      StitchingFunctionData st;
      Object functions = fn.get("Functions");
      const std::size_t n = std::min<std::size_t>(functions.size(), 256);
      for (std::size_t i = 0; i < n; ++i) {
        SharedFunction sub = function_at(functions.at(i), depth + 1);
        // One unreadable part fails the whole function: leaving it out would shift the later parts
        // against Bounds and Encode, which are matched to them by position.
        if (!sub) return nullptr;
        st.functions.push_back(std::move(sub));
      }
      st.bounds = floats_of(fn.get("Bounds"), 256);
      // Two numbers for each of at most 256 parts.
      st.encode = floats_of(fn.get("Encode"), 512);
      data = std::move(st);
      break;
    }
    case 4: {
      auto bytes = fn.decode_stream(limits::kMaxSampledFunctionBytes);
      if (!bytes) return nullptr;
      // The program is handed on as text; no parsing happens here.
      data = PostScriptFunctionData{std::string(bytes->begin(), bytes->end())};
      break;
    }
    default:
      return nullptr;
  }
  // The type-specific cases above gather data leniently, with clamps and defaults; make decides
  // whether the result is a valid function.
  auto made = PdfFunction::make(std::move(domain), std::move(range), std::move(data));
  if (!made) return nullptr;
  return *made;
}

// Accepts the short names of inline images (G, RGB, CMYK, I) beside the full ones, wherever the
// space occurs. An unknown name gives nullopt, which makes space_at return null.
std::optional<ColorSpaceKind> kind_of_name(const std::string& name) {
  if (name == "DeviceGray" || name == "G" || name == "CalGray") return name == "CalGray" ? ColorSpaceKind::CalGray : ColorSpaceKind::DeviceGray;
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

SharedColorSpace space_at(const Object& value, std::uint32_t depth) {
  if (depth > limits::kMaxColorSpaceDepth) return nullptr;
  Object space = value.resolve();
  auto desc = std::make_shared<ColorSpaceDesc>();
  std::string family;
  // A space is either a bare name or an array that starts with its family name. An array that
  // starts with something else gets an empty family, which matches no kind.
  if (auto name = space.as_name()) {
    family = *name;
  } else if (space.is_array() && space.size() > 0) {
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
    case ColorSpaceKind::DeviceCMYK:
      break;
    case ColorSpaceKind::CalGray:
    case ColorSpaceKind::CalRGB:
    case ColorSpaceKind::Lab: {
      // A bare Lab has no device counterpart here: it stays Lab with the calibration values the
      // description starts with.
      if (!is_array) {
        // A bare /CalRGB name has no parameters; read it as its device counterpart.
        if (*kind == ColorSpaceKind::CalGray) desc->kind = ColorSpaceKind::DeviceGray;
        else if (*kind == ColorSpaceKind::CalRGB) desc->kind = ColorSpaceKind::DeviceRGB;
        break;
      }
      Object params = space.at(1);
      read_into(params.get("WhitePoint"), desc->cal.white_point);
      read_into(params.get("BlackPoint"), desc->cal.black_point);
      if (*kind == ColorSpaceKind::CalGray) {
        // CalGray has a single gamma number, stored in the first slot; the other kinds are read as
        // an array.
        if (auto g = params.get("Gamma").as_number()) desc->cal.gamma[0] = static_cast<float>(*g);
      } else {
        read_into(params.get("Gamma"), desc->cal.gamma);
      }
      read_into(params.get("Matrix"), desc->cal.matrix);
      read_into(params.get("Range"), desc->cal.lab_range);
      break;
    }
    case ColorSpaceKind::ICCBased: {
      Object stream = space.at(1);
      if (!stream.is_dict()) return nullptr;
      desc->icc.n = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(stream.get("N").as_int().value_or(0), 0, 64));
      // The identity is the object number for a stream that has one and otherwise the address of
      // the stream object, so spaces that share one numbered profile stream get the same identity
      // without comparing bytes.
      if (auto id = stream.id()) desc->icc.identity = id->number;
      else desc->icc.identity = reinterpret_cast<std::uintptr_t>(stream.identity());
      auto bytes = stream.decode_stream(limits::kMaxIccProfileBytes);
      // A profile that cannot be decoded does not fail the space: it is returned without bytes,
      // still with its component count and any alternate.
      if (bytes) {
        desc->icc.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
      }
      Object alternate = stream.get("Alternate");
      if (!alternate.is_null()) desc->alternate = space_at(alternate, depth + 1);
      desc->range = floats_of(stream.get("Range"), 2 * limits::kMaxColorComponents);
      break;
    }
    case ColorSpaceKind::Indexed: {
      if (!is_array) return nullptr;
      desc->base = space_at(space.at(1), depth + 1);
      // The base is required, since table entries are colours in it; an unreadable alternate, by
      // contrast, is left null and the space is kept.
      if (!desc->base) return nullptr;
      // An index fits in one byte, so a value of 300 is held at 255; a missing one becomes 0.
      desc->hival = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(space.at(2).as_int().value_or(0), 0, 255));
      Object lookup = space.at(3);
      // Room for 256 entries with one byte per component. Strings and streams are both held to
      // this cap, and a lookup of another type leaves the table empty.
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
      Object names = space.at(1);
      if (*kind == ColorSpaceKind::Separation) {
        if (auto n = names.as_name()) desc->colorant_names.push_back(*n);
      } else {
        const std::size_t n = names.size();
        // With too many names, or one entry that is not a name, the list ends up empty instead of
        // partial; the space itself is still returned.
        if (n <= limits::kMaxColorComponents) {
          for (std::size_t i = 0; i < n; ++i) {
            auto name = names.at(i).as_name();
            if (!name) {
              desc->colorant_names.clear();
              break;
            }
            desc->colorant_names.push_back(*name);
          }
        }
      }
      desc->alternate = space_at(space.at(2), depth + 1);
      // Function nesting is counted afresh from 0, independent of how deep this space lies.
      desc->tint_transform = function_at(space.at(3), 0);
      break;
    }
    case ColorSpaceKind::Pattern:
      // The optional second element is the space in which uncoloured patterns take their colour. A
      // bare name leaves the base null.
      if (is_array && space.size() > 1) desc->base = space_at(space.at(1), depth + 1);
      break;
  }
  return desc;
}

}  // namespace

SharedColorSpace read_color_space(const Object& space) { return space_at(space, 0); }

SharedFunction read_function(const Object& function) { return function_at(function, 0); }

}  // namespace tunsel::record
