// Soft masks of the ExtGState: the SMask dictionary read once per dictionary, then fixed to
// the place where `gs` sets it (transform, clip bounds, resources, form count) with a key
// that tells placements apart.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <mupdf/pdf.h>

#include "color_defaults.h"
#include "guard.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/limits.h"
#include "platform/pdf/text.h"

namespace tunsel::platform::pdf {
namespace {

ColorSpaceRef::Device device_named(std::string_view name) {
  if (name == "DeviceGray" || name == "G" || name == "CalGray") return ColorSpaceRef::Device::Gray;
  if (name == "DeviceRGB" || name == "RGB") return ColorSpaceRef::Device::Rgb;
  if (name == "DeviceCMYK" || name == "CMYK") return ColorSpaceRef::Device::Cmyk;
  return ColorSpaceRef::Device::None;
}

// The mask group's colour space (its Group's /CS): a device space by name, a name defined in
// the group's own resources, or an array. DeviceGray when it names nothing usable.
ColorSpaceRef group_space(const Object& group_form) {
  ColorSpaceRef ref;
  Object cs = group_form.get("Group").get("CS");
  if (auto name = cs.as_name()) {
    ref.device = device_named(*name);
    if (ref.device != ColorSpaceRef::Device::None) return ref;
    cs = group_form.get("Resources").get("ColorSpace").get(*name);
    if (auto alias = cs.as_name()) {
      ref.device = device_named(*alias);
      if (ref.device == ColorSpaceRef::Device::None) ref.device = ColorSpaceRef::Device::Gray;
      return ref;
    }
  }
  if (cs.is_array() && cs.size() > 0) {
    // [/CalGray <<...>>] and [/CalRGB <<...>>]-style arrays keep their object; the reader of
    // colour spaces decides what they paint.
    ref.device = ColorSpaceRef::Device::None;
    ref.object = cs.resolve();
    return ref;
  }
  ref.device = ColorSpaceRef::Device::Gray;
  return ref;
}

// BC when it gives exactly the space's component count of numbers; otherwise the space's
// initial colour (black).
ColorState backdrop_color(const Object& smask, const Object& group_form) {
  ColorState color;
  color.space = group_space(group_form);
  detail::set_initial_color(color);
  Object bc = smask.get("BC");
  if (!bc.is_array() || bc.size() != color.count || color.count == 0) return color;
  std::array<float, limits::kMaxPaintComponents> values{};
  for (std::size_t i = 0; i < color.count; ++i) {
    auto v = bc.at(i).as_number();
    if (!v) return color;
    values[i] = static_cast<float>(*v);
  }
  color.components = values;
  return color;
}

// TR as a 256-entry byte table; none for /Identity, no TR, and anything MuPDF cannot load
// as a one-in, one-out function.
std::optional<std::array<std::uint8_t, 256>> sample_transfer(const Object& tr) {
  if (tr.is_null() || tr.is_name()) return std::nullopt;
  if (!tr.is_dict()) return std::nullopt;
  std::array<float, 256> out{};
  bool loaded = false;
  pdf_obj* raw = static_cast<pdf_obj*>(tr.raw());
  auto status = detail::guarded([&](fz_context* ctx) {
    pdf_function* fn = pdf_load_function(ctx, raw, 1, 1);
    fz_try(ctx) {
      for (int i = 0; i < 256; ++i) {
        const float in = static_cast<float>(i) / 255.0f;
        pdf_eval_function(ctx, fn, &in, 1, &out[static_cast<std::size_t>(i)], 1);
      }
      loaded = true;
    }
    fz_always(ctx) { pdf_drop_function(ctx, fn); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (!status || !loaded) return std::nullopt;
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) {
    const float v = out[i];
    const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    table[i] = static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
  }
  return table;
}

// One 64-bit step of the key: the word mixed into the running value (a splitmix finaliser).
std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h ^= word + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

std::uint64_t bits_of(double v) {
  // +0 and -0 place a mask alike.
  if (v == 0.0) v = 0.0;
  return std::bit_cast<std::uint64_t>(v);
}

}  // namespace

SharedSoftMask Interpreter::parse_soft_mask(const Object& smask_ref) {
  Object smask = smask_ref.resolve();
  const void* identity = smask.identity();
  if (identity == nullptr) return nullptr;

  auto found = soft_mask_dicts_.find(identity);
  if (found == soft_mask_dicts_.end()) {
    if (soft_mask_dicts_.size() >= limits::kMaxSoftMaskDictionaries) soft_mask_dicts_.clear();
    SharedSoftMask parsed;
    Object group = smask.get("G");
    Object group_form = group.resolve();
    const std::optional<std::string> subtype = smask.get("S").as_name();
    const bool known_kind = subtype == "Luminosity" || subtype == "Alpha";
    if (known_kind && group_form.is_stream() && group_form.get("Subtype").is_name("Form")) {
      auto mask = std::make_shared<ParsedSoftMask>();
      mask->kind = subtype == "Alpha" ? SoftMaskKind::Alpha : SoftMaskKind::Luminosity;
      mask->group = group;
      mask->backdrop = backdrop_color(smask, group_form);
      mask->transfer = sample_transfer(smask.get("TR"));
      const FontIdentity id = font_identity(smask);
      mask->key_lo = id.lo;
      mask->key_hi = id.hi;
      parsed = std::move(mask);
    }
    found = soft_mask_dicts_.emplace(identity, SoftMaskEntry{smask, std::move(parsed)}).first;
  }
  if (!found->second.parsed) return nullptr;

  // Fixed to this place: the group's content is drawn where the mask was set.
  auto placed = std::make_shared<ParsedSoftMask>(*found->second.parsed);
  const GraphicsState& gs = state();
  placed->ctm = gs.ctm;
  placed->context_box = clip_bounds_.empty() ? Rect{} : clip_bounds_.back();
  placed->resources = resources();
  placed->form_depth = form_depth_;

  std::uint64_t lo = placed->key_lo;
  std::uint64_t hi = placed->key_hi;
  if (!placed->group.resolve().get("Resources").is_dict()) {
    // The group draws with the resources of this place: they are part of what it paints.
    const void* res_identity = placed->resources.identity();
    auto res = mask_resource_ids_.find(res_identity);
    if (res == mask_resource_ids_.end()) {
      if (mask_resource_ids_.size() >= limits::kMaxSoftMaskDictionaries) mask_resource_ids_.clear();
      const FontIdentity id = font_identity(placed->resources);
      res = mask_resource_ids_
                .emplace(res_identity, ResourceIdentity{placed->resources, id.lo, id.hi})
                .first;
    }
    lo = mix(lo, res->second.lo);
    hi = mix(hi, res->second.hi);
  }
  const Affine& m = placed->ctm;
  const Rect& b = placed->context_box;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f, b.x0, b.y0, b.x1, b.y1}) {
    lo = mix(lo, bits_of(v));
    hi = mix(hi ^ 0xA5A5A5A5A5A5A5A5ull, bits_of(v));
  }
  placed->key_lo = lo;
  placed->key_hi = hi;
  return placed;
}

void Interpreter::draw_soft_mask_group(const ParsedSoftMask& mask) {
  form_depth_ = mask.form_depth;
  draw_form(mask.group, mask.resources);
}

}  // namespace tunsel::platform::pdf
