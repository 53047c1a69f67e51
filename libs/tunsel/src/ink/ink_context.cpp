/*
 * Works out how the colours of a PDF colour space become inks. resolve_colorspace_inks runs a
 * Resolver, which follows the space through its base and alternate spaces, enters spot names in
 * the colorant table and returns a converter for later use on component values. The RGB transforms
 * and ICC sources built on the way stay in the InkContext, so later calls with the same context
 * share them. A space that cannot be used becomes Nothing, and problems worth telling are added to
 * the caller's warning set.
 */
#include "tunsel/ink/ink_context.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

// The match is exact and minds case. The list must agree with process_index: a name found only
// here would count as process colour in spot_space and yet be added to the table as a spot.
bool is_process_name(std::string_view n) {
  return n == "Cyan" || n == "Magenta" || n == "Yellow" || n == "Black";
}

// These indices are also the positions in a CMYK array, which spot_equivalent relies on when it
// copies amounts by colorant index.
std::optional<ColorantIndex> process_index(std::string_view n) {
  if (n == "Cyan") return 0;
  if (n == "Magenta") return 1;
  if (n == "Yellow") return 2;
  if (n == "Black") return 3;
  return std::nullopt;
}

// How an ICCBased space converts: by its component count, and for three components by the
// profile's data colour space.
enum class IccUse { Gray, Cmyk, Rgb, OtherRgb, Unsupported };

// Only three components need a look at the profile itself. One and four are settled by the count
// alone, even when the profile cannot be read.
IccUse icc_use(const ColorSpaceDesc& s) {
  switch (component_count(s)) {
    case 1: return IccUse::Gray;
    case 4: return IccUse::Cmyk;
    case 3:
      return icc_data_space(s.icc.bytes.get()) == IccDataSpace::Rgb ? IccUse::Rgb
                                                                    : IccUse::OtherRgb;
    default: return IccUse::Unsupported;
  }
}

// Keeps references to the context, table and warnings, so it must not outlive them; it is used as
// a temporary for one call. Nested spaces go back through resolve with depth + 1, which keeps the
// depth limit in force for every route.
class Resolver {
 public:
  Resolver(InkContext& ctx, ColorantTable& table, RecordWarningSet& warnings)
      : ctx_(ctx), table_(table), warnings_(warnings) {}

  // The depth limit ends chains of spaces that nest too far or lead back to themselves. The
  // luminosity mode is looked up at each level, so a base or alternate is resolved in the same
  // mode as the space that holds it.
  ColorConverter resolve(const SharedColorSpace& space, std::uint32_t depth) {
    if (!space) return converter::Nothing{};
    if (depth > limits::kMaxColorSpaceDepth) {
      warnings_.insert(RecordWarning::UnsupportedColorSpace);
      return converter::Nothing{};
    }
    return ctx_.luminosity ? resolve_luminosity(space, depth) : resolve_normal(space, depth);
  }

 private:
  ColorConverter resolve_normal(const SharedColorSpace& sp, std::uint32_t depth) {
    const ColorSpaceDesc& s = *sp;
    switch (s.kind) {
      case ColorSpaceKind::DeviceGray:
      case ColorSpaceKind::CalGray: return converter::Gray{};
      case ColorSpaceKind::DeviceCMYK: return converter::Cmyk{};
      case ColorSpaceKind::DeviceRGB:
        // A null profile selects the context's default transform; only an ICCBased RGB space
        // passes its own profile.
        return converter::Rgb{rgb_transform_for_source(ctx_, nullptr, warnings_)};
      case ColorSpaceKind::CalRGB:
      case ColorSpaceKind::Lab: return interpreter_rgb(sp);
      case ColorSpaceKind::ICCBased:
        switch (icc_use(s)) {
          case IccUse::Gray: return converter::Gray{};
          // Four components are ink amounts already: the profile is not applied.
          case IccUse::Cmyk: return converter::Cmyk{};
          case IccUse::Rgb:
            return converter::Rgb{rgb_transform_for_source(ctx_, &s.icc, warnings_)};
          case IccUse::OtherRgb: return interpreter_rgb(sp);
          case IccUse::Unsupported: break;
        }
        warnings_.insert(RecordWarning::UnsupportedColorSpace);
        return converter::Nothing{};
      case ColorSpaceKind::Pattern: return converter::Nothing{};
      case ColorSpaceKind::Indexed: return indexed(s, depth);
      case ColorSpaceKind::Separation:
      case ColorSpaceKind::DeviceN: return spot_space(sp, depth);
    }
    return converter::Nothing{};
  }

  // Here a space is reduced to the kind of source its luminosity comes from. This route adds no
  // colorant to the table and asks for no RGB to CMYK transform, so it can run without a CMYK
  // profile and without the warning that would bring.
  ColorConverter resolve_luminosity(const SharedColorSpace& sp, std::uint32_t depth) {
    using S = converter::LuminositySource;
    const ColorSpaceDesc& s = *sp;
    switch (s.kind) {
      case ColorSpaceKind::DeviceGray:
      case ColorSpaceKind::CalGray: return converter::Luminosity{S::Gray, nullptr};
      case ColorSpaceKind::DeviceRGB: return converter::Luminosity{S::Rgb, nullptr};
      case ColorSpaceKind::DeviceCMYK: return converter::Luminosity{S::Cmyk, nullptr};
      case ColorSpaceKind::CalRGB:
      case ColorSpaceKind::Lab:
        return converter::Luminosity{S::InterpreterRgb, RgbSource::make(sp)};
      case ColorSpaceKind::ICCBased:
        switch (icc_use(s)) {
          case IccUse::Gray: return converter::Luminosity{S::Gray, nullptr};
          case IccUse::Cmyk: return converter::Luminosity{S::Cmyk, nullptr};
          case IccUse::Rgb: return converter::Luminosity{S::Rgb, nullptr};
          case IccUse::OtherRgb: return converter::Luminosity{S::InterpreterRgb, rgb_source(sp)};
          case IccUse::Unsupported: break;
        }
        warnings_.insert(RecordWarning::UnsupportedColorSpace);
        return converter::Nothing{};
      case ColorSpaceKind::Pattern: return converter::Nothing{};
      case ColorSpaceKind::Indexed: return indexed(s, depth);
      case ColorSpaceKind::Separation:
      case ColorSpaceKind::DeviceN: {
        // Process names and "All" have no special meaning in this mode: a space with at least one
        // real name goes through its alternate. One with only "None" paints nothing and gives no
        // warning.
        if (names_unreadable(s) || !has_named_component(s)) return converter::Nothing{};
        return alternate(sp, depth);
      }
    }
    return converter::Nothing{};
  }

  // Works in two stages: the source brings the colour to RGB, and the default transform takes that
  // RGB on to CMYK. The space's own profile is used up in the first stage, so it is not passed to
  // the second.
  ColorConverter interpreter_rgb(const SharedColorSpace& sp) {
    return converter::InterpreterRgb{rgb_source(sp),
                                     rgb_transform_for_source(ctx_, nullptr, warnings_)};
  }

  // An ICC source may need an engine transform, which is costly to build, so it is cached by
  // profile identity. try_emplace makes an empty slot when the identity is new, and only then is
  // the source built; later spaces with that identity share it. Other kinds need no such setup and
  // are made afresh.
  SharedRgbSource rgb_source(const SharedColorSpace& sp) {
    if (sp->kind != ColorSpaceKind::ICCBased) return RgbSource::make(sp);
    auto [it, added] = ctx_.rgb_source_cache.try_emplace(sp->icc.identity);
    if (added) it->second = RgbSource::make(sp);
    return it->second;
  }

  // The base is resolved first because all 256 entries are converted with it here, once. A base
  // that has no inks makes the whole indexed space paint nothing.
  ColorConverter indexed(const ColorSpaceDesc& s, std::uint32_t depth) {
    if (!s.base) return converter::Nothing{};
    ColorConverter base = resolve(s.base, depth + 1);
    ColorantSet set = colorspace_ink_indices(base);
    if (set.is_none()) return converter::Nothing{};
    auto palette =
        std::make_shared<const std::array<InkVector, 256>>(build_indexed_palette(s, base));
    return converter::Indexed{std::move(set), std::move(palette)};
  }

  // A Separation or DeviceN whose names the PDF layer could not read (more components than it
  // reads, or not names) paints nothing, and the page says so.
  bool names_unreadable(const ColorSpaceDesc& s) {
    if (!s.colorant_names.empty() && s.colorant_names.size() <= limits::kMaxColorComponents) {
      return false;
    }
    warnings_.insert(RecordWarning::UnsupportedColorSpace);
    return true;
  }

  static bool has_named_component(const ColorSpaceDesc& s) {
    return std::any_of(s.colorant_names.begin(), s.colorant_names.end(),
                       [](const std::string& n) { return n != "None"; });
  }

  // The tint transform at full tint must work for the alternate space to be used; a space
  // that cannot be converted so paints nothing, and the page says so.
  ColorConverter alternate(const SharedColorSpace& sp, std::uint32_t depth) {
    const ColorSpaceDesc& s = *sp;
    // A trial run with every tint at 1; the values in out are not used. With no tint transform out
    // is empty, and the test below stops before evaluate is called.
    std::vector<float> ones(component_count(s), 1.0f);
    std::vector<float> out(s.tint_transform ? s.tint_transform->outputs() : 0);
    if (!s.tint_transform || !s.alternate || !s.tint_transform->evaluate(ones, out)) {
      warnings_.insert(RecordWarning::UnsupportedColorSpace);
      return converter::Nothing{};
    }
    auto alt = std::make_shared<const ColorConverter>(resolve(s.alternate, depth + 1));
    if (alt->is_nothing()) {
      warnings_.insert(RecordWarning::UnsupportedColorSpace);
      return converter::Nothing{};
    }
    return converter::Alternate{sp, std::move(alt)};
  }

  // Builds one index per component, in the order of the names, so that positions still match the
  // samples of a pixel. Only a Separation with the single name "All" reaches every colorant; in a
  // DeviceN that name is handled like any other spot.
  ColorConverter spot_space(const SharedColorSpace& sp, std::uint32_t depth) {
    const ColorSpaceDesc& s = *sp;
    if (names_unreadable(s) || !has_named_component(s)) return converter::Nothing{};
    if (s.kind == ColorSpaceKind::Separation && s.colorant_names.size() == 1 &&
        s.colorant_names[0] == "All") {
      return converter::EveryColorant{};
    }
    // Process names and "None" need no spot plane, so such a space skips the tint transform even
    // when spots are to be converted. Cyan with "None" gives index 0 and kNoColorant; Cyan with a
    // spot name goes to the alternate as a whole if convert_spots is set.
    bool only_process =
        std::all_of(s.colorant_names.begin(), s.colorant_names.end(),
                    [](const std::string& n) { return n == "None" || is_process_name(n); });
    if (!only_process && ctx_.convert_spots) return alternate(sp, depth);

    converter::Spots spots;
    bool any = false;
    for (std::size_t j = 0; j < s.colorant_names.size(); ++j) {
      const std::string& name = s.colorant_names[j];
      ColorantIndex index = kNoColorant;
      // The index stays kNoColorant but is still pushed below, which holds the component's place.
      if (name == "None") {
      } else if (auto p = process_index(name)) {
        index = *p;
      } else {
        // Worked out before the table is asked, so it also runs for a name that is already there,
        // and its warnings reach the current caller's set.
        auto cmyk = spot_equivalent(s, j, depth);
        if (auto added = table_.find_or_add_colorant(name, cmyk)) {
          index = *added;
        } else {
          // The table is full: this spot paints nothing rather than another colorant.
          warnings_.insert(RecordWarning::UnsupportedColorSpace);
        }
      }
      any = any || index != kNoColorant;
      spots.indices.push_back(index);
    }
    // Also reached when names exist but the full table took none of them.
    if (!any) return converter::Nothing{};
    return spots;
  }

  // The spot's CMYK equivalent through the tint transform. Without one (no usable transform
  // or alternate space) the spot keeps its plane with no equivalent, and the page says so:
  // its colorant is known, only its look in process colour is not.
  std::array<float, 4> spot_equivalent(const ColorSpaceDesc& s, std::size_t j,
                                       std::uint32_t depth) {
    std::array<float, 4> cmyk{0, 0, 0, 0};
    const auto unknown = [&] {
      warnings_.insert(RecordWarning::UnsupportedColorSpace);
      return cmyk;
    };
    if (!s.tint_transform || !s.alternate) return unknown();
    // Resolving a spot alternate would enter its names in the table merely to describe this spot,
    // so it counts as unknown.
    if (s.alternate->kind == ColorSpaceKind::Separation ||
        s.alternate->kind == ColorSpaceKind::DeviceN) {
      return unknown();
    }
    // Only component j is tinted, so that the result shows this spot alone. For three names and j
    // = 1 the input is 0, 1, 0.
    std::vector<float> in(component_count(s), 0.0f);
    if (j < in.size()) in[j] = 1.0f;
    std::vector<float> out(s.tint_transform->outputs());
    if (!s.tint_transform->evaluate(in, out)) return unknown();
    ColorConverter alt = resolve(s.alternate, depth + 1);
    if (alt.is_nothing()) return unknown();
    InkVector inks = color_to_inks(alt, out);
    if (inks.is_every_colorant()) {
      cmyk.fill(inks.every_amount());
      return cmyk;
    }
    // Indices 0 to 3 are the process colours. Amounts for other colorants have no place in the
    // equivalent and are left out.
    for (const InkPair& p : inks.pairs()) {
      if (p.colorant < 4) cmyk[p.colorant] = p.amount;
    }
    return cmyk;
  }

  InkContext& ctx_;
  ColorantTable& table_;
  RecordWarningSet& warnings_;
};

}  // namespace

ColorConverter resolve_colorspace_inks(InkContext& context, const SharedColorSpace& space,
                                       ColorantTable& colorants, RecordWarningSet& warnings) {
  return Resolver(context, colorants, warnings).resolve(space, 0);
}

// The result is never null, but its table may be missing, and convert_rgb_to_cmyk then uses its
// formula. Warnings are added on every call, also when the transform comes from the cache, because
// each caller may bring a different warning set.
SharedRgbTransform rgb_transform_for_source(InkContext& ctx, const EmbeddedProfile* embedded,
                                            RecordWarningSet& warnings) {
  if (!ctx.cmyk_profile) {
    warnings.insert(RecordWarning::NaiveRgbConversion);
    // The default slot is filled once, here or further down, and then kept. The context's profiles
    // and black point setting therefore have to be in place before the first call.
    if (!ctx.default_transform) ctx.default_transform = std::make_shared<const RgbTransform>();
    return ctx.default_transform;
  }
  SharedRgbTransform result;
  if (embedded) {
    auto found = ctx.transform_cache.find(embedded->identity);
    if (found != ctx.transform_cache.end()) {
      result = found->second;
    } else {
      auto t = std::make_shared<RgbTransform>();
      // Absent bytes, a profile that does not parse and a failed build all end the same way, with
      // a transform that has no table.
      if (embedded->bytes) {
        if (auto source = IccProfile::from_bytes(*embedded->bytes)) {
          t->table =
              build_cmyk_transform(source->get(), *ctx.cmyk_profile, ctx.black_point_compensation);
        }
      }
      // Stored even without a table, so that a failed build is not repeated.
      result = std::move(t);
      ctx.transform_cache.emplace(embedded->identity, result);
    }
  } else {
    if (!ctx.default_transform) {
      auto t = std::make_shared<RgbTransform>();
      t->table = build_cmyk_transform(ctx.rgb_profile.get(), *ctx.cmyk_profile,
                                      ctx.black_point_compensation);
      ctx.default_transform = std::move(t);
    }
    result = ctx.default_transform;
  }
  if (!result->table) warnings.insert(RecordWarning::ProfileUnusable);
  return result;
}

// Entries past hival repeat the last valid one: with hival 3, entries 4 to 255 equal entry 3. The
// base converter must belong to the indexed space's own base, since components are read by that
// base's count and ranges.
std::array<InkVector, 256> build_indexed_palette(const ColorSpaceDesc& indexed,
                                                 const ColorConverter& base) {
  std::array<InkVector, 256> palette;
  if (!indexed.base) return palette;
  std::uint32_t n = component_count(*indexed.base);
  auto ranges = component_ranges(*indexed.base);
  std::vector<float> comps(n);
  for (std::uint32_t entry = 0; entry < 256; ++entry) {
    std::uint64_t e = std::min<std::uint64_t>(entry, indexed.hival);
    // An entry needs all its bytes. With n = 3 and a lookup of 10 bytes, entries 0 to 2 are read,
    // while entry 3 would need 12 and stays empty. The 64-bit e keeps the product from wrapping.
    if (n == 0 || (e + 1) * n > indexed.lookup.size()) continue;  // no colour: empty pairs
    for (std::uint32_t k = 0; k < n; ++k) {
      // The byte is spread over the component's range: for -128..127, byte 0 gives -128 and byte
      // 255 gives 127.
      float v = indexed.lookup[e * n + k] / 255.0f;
      comps[k] = ranges[k].first + v * (ranges[k].second - ranges[k].first);
    }
    palette[entry] = color_to_inks(base, comps);
  }
  return palette;
}

}  // namespace tunsel
