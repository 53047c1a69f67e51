#include "recording_context.h"

#include <vector>

#include "color_space_conversion.h"
#include "platform/pdf/color_space.h"

namespace tunsel::record {

std::uint64_t recorded_path_bytes(const Path& path) {
  constexpr std::uint64_t kSharedHandle = 32;  // the shared pointer's control block
  // The recorder's copy holds what the path holds (the source's spare capacity is not copied).
  return sizeof(Path) + kSharedHandle + path.verbs.size() * sizeof(PathVerb) +
         path.points.size() * sizeof(Point);
}

bool RecordingContext::charge_recording(std::uint64_t bytes) {
  if (!record_budget_spent && bytes <= record_bytes_left) {
    record_bytes_left -= bytes;
    return true;
  }
  if (!record_budget_spent) warnings.insert(RecordWarning::ContentLimit);
  record_budget_spent = true;
  return false;
}
namespace {

using Device = platform::pdf::ColorSpaceRef::Device;

// Stand-in keys for the device spaces named directly in content.
const void* device_key(Device device) {
  static const char keys[5] = {};
  return &keys[static_cast<int>(device)];
}

SharedColorSpace device_space(Device device) {
  auto desc = std::make_shared<ColorSpaceDesc>();
  switch (device) {
    case Device::Gray: desc->kind = ColorSpaceKind::DeviceGray; break;
    case Device::Rgb: desc->kind = ColorSpaceKind::DeviceRGB; break;
    case Device::Cmyk: desc->kind = ColorSpaceKind::DeviceCMYK; break;
    default: desc->kind = ColorSpaceKind::Pattern; break;
  }
  return desc;
}

}  // namespace

const ResolvedSpace& RecordingContext::resolve(const platform::pdf::ColorSpaceRef& ref,
                                               bool luminosity) {
  auto& cache = luminosity ? luminosity_spaces : spaces;
  const bool by_object = ref.device == Device::None || !ref.object.is_null();
  const void* key = by_object ? ref.object.identity() : device_key(ref.device);
  if (key == nullptr) key = device_key(Device::None);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;

  ResolvedSpace resolved;
  if (by_object) {
    if (auto description = platform::pdf::read_color_space(ref.object)) {
      resolved.space = color_space_from_description(*description);
    }
  } else {
    resolved.space = device_space(ref.device);
  }
  if (resolved.space) {
    resolved.converter = std::make_shared<const ColorConverter>(resolve_colorspace_inks(
        luminosity ? luminosity_inks : inks, resolved.space, colorants, warnings));
  } else {
    // A space object we cannot read paints nothing, and the page says so.
    warnings.insert(RecordWarning::UnsupportedColorSpace);
    resolved.converter = std::make_shared<const ColorConverter>();
  }
  return cache.emplace(key, std::move(resolved)).first->second;
}

std::optional<ShadingTable> RecordingContext::shading_table(
    const platform::pdf::Object& shading, const ResolvedSpace& resolved,
    const std::shared_ptr<const PreparedShading>& prepared) {
  const auto sample = [&]() -> std::optional<ShadingTable> {
    // Every entry is computed once here, also for a table that will not keep them: an entry
    // that fails leaves the shading without a table, evaluated per pixel instead.
    if (!sample_function_inks(*prepared, *resolved.converter, shading_samples)) {
      // Painted per pixel instead, and only where the function works.
      warnings.insert(RecordWarning::UnsupportedColorSpace);
      return std::nullopt;
    }
    std::optional<ShadingTable> stored;
    if (shading_table_bytes_left > 0) stored.emplace(shading_samples);
    shading_samples.clear();
    if (!stored || stored->bytes() > shading_table_bytes_left) {
      shading_table_bytes_left = 0;  // later tables compute too, however small
      return ShadingTable::computed(prepared, resolved.converter);
    }
    shading_table_bytes_left -= stored->bytes();
    return stored;
  };
  const ShadingTableKey key{shading.identity(), resolved.space.get(), resolved.converter.get()};
  if (key.shading == nullptr) return sample();
  auto found = shading_tables.find(key);
  if (found == shading_tables.end()) {
    found = shading_tables.emplace(key, CachedShadingTable{shading, sample()}).first;
  }
  return found->second.table;
}

}  // namespace tunsel::record
