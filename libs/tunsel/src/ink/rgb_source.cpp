/*
 * Converts single colours of one colour space to RGB. make does the costly part for ICCBased
 * spaces ahead of time, building either an engine transform or a fallback source from the
 * alternates, and to_rgb then picks a path by the kind of space. The object owns its engine
 * transform and frees it on destruction.
 */
#include "tunsel/ink/rgb_source.h"

#include <algorithm>
#include <cmath>

#include "ink/cie.h"
#include "ink/lcms_handles.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// A missing component or a NaN reads as 0, so to_rgb accepts spans shorter than the space's
// component count.
float at(std::span<const float> c, std::size_t i) {
  float v = i < c.size() ? c[i] : 0.0f;
  return std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v));
}

}  // namespace

std::shared_ptr<const RgbSource> RgbSource::make(SharedColorSpace space) {
  std::shared_ptr<RgbSource> s(new RgbSource());
  s->space_ = space;
  if (!space || space->kind != ColorSpaceKind::ICCBased) return s;

  // An ICC profile goes through the colour engine into sRGB; when the engine refuses it, the
  // space's /Alternate takes over (a bounded number of times, against hostile chains).
  bool usable = false;
  if (space->icc.bytes && space->icc.bytes->size() <= limits::kMaxIccProfileBytes) {
    const auto& b = *space->icc.bytes;
    lcms::Profile p(cmsOpenProfileFromMem(b.data(), static_cast<cmsUInt32Number>(b.size())));
    if (p) {
      // Asks for 4-byte float samples in the profile's own channel layout, which is what to_rgb
      // passes in.
      cmsUInt32Number in = cmsFormatterForColorspaceOfProfile(p.get(), 4, TRUE);
      std::uint32_t channels = cmsChannelsOf(cmsGetColorSpace(p.get()));
      lcms::Profile srgb = lcms::srgb();
      // The input buffer in to_rgb has 16 floats, so the channel count must stay below that.
      if (in != 0 && channels <= 15) {
        s->icc_transform_ = cmsCreateTransform(p.get(), in, srgb.get(), TYPE_RGB_FLT,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        s->icc_inputs_ = channels;
        usable = s->icc_transform_ != nullptr;
      }
    }
  }
  if (!usable) {
    SharedColorSpace alt = space->alternate;
    std::uint32_t steps = 0;
    while (alt && alt->kind == ColorSpaceKind::ICCBased && steps++ < limits::kMaxColorSpaceDepth) {
      alt = alt->alternate;
    }
    // Only a space of another kind is passed on, and make returns early for those, so the
    // recursion goes one level deep.
    if (alt && alt->kind != ColorSpaceKind::ICCBased) s->fallback_ = make(alt);
  }
  return s;
}

RgbSource::~RgbSource() {
  if (icc_transform_) cmsDeleteTransform(icc_transform_);
}

std::array<float, 3> RgbSource::to_rgb(std::span<const float> c) const {
  if (!space_) return {0, 0, 0};
  switch (space_->kind) {
    case ColorSpaceKind::DeviceGray:
    case ColorSpaceKind::CalGray: return {at(c, 0), at(c, 0), at(c, 0)};
    case ColorSpaceKind::DeviceRGB: return {at(c, 0), at(c, 1), at(c, 2)};
    case ColorSpaceKind::DeviceCMYK: {
      // Black scales what the other inks leave: cyan 0.5 with black 0.5 gives red 0.25.
      float k = at(c, 3);
      return {(1 - at(c, 0)) * (1 - k), (1 - at(c, 1)) * (1 - k), (1 - at(c, 2)) * (1 - k)};
    }
    case ColorSpaceKind::CalRGB: return cie::calrgb_to_srgb(c, space_->cal);
    case ColorSpaceKind::Lab: return cie::lab_to_srgb(c, space_->cal);
    case ColorSpaceKind::ICCBased: {
      if (icc_transform_) {
        // Channels the caller did not supply stay 0. Inputs are not clamped, only the result is.
        float in[16] = {};
        for (std::uint32_t i = 0; i < icc_inputs_ && i < c.size(); ++i) {
          in[i] = std::isnan(c[i]) ? 0.0f : c[i];
        }
        float rgb[3] = {0, 0, 0};
        cmsDoTransform(icc_transform_, in, rgb, 1);
        return {at(rgb, 0), at(rgb, 1), at(rgb, 2)};
      }
      if (fallback_) return fallback_->to_rgb(c);
      return {at(c, 0), at(c, 1), at(c, 2)};
    }
    default: return {0, 0, 0};
  }
}

}  // namespace tunsel
