// Owning handles for Little CMS objects, and the profiles every transform build needs.
#pragma once

#include <memory>

#include <lcms2.h>

#include "tunsel/ink/icc_profile.h"

namespace tunsel::lcms {

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// A fresh engine handle for `profile` (handles are never shared between threads).
inline Profile open(const IccProfile& profile) {
  const auto& b = profile.bytes();
  return Profile(cmsOpenProfileFromMem(b.data(), static_cast<cmsUInt32Number>(b.size())));
}

inline Profile srgb() { return Profile(cmsCreate_sRGBProfile()); }

// The built-in sRGB profile with its three tone curves replaced by a gamma of 1.0.
inline Profile linear_srgb() {
  Profile p = srgb();
  if (!p) return p;
  cmsToneCurve* g = cmsBuildGamma(nullptr, 1.0);
  if (!g) return Profile();
  bool ok = cmsWriteTag(p.get(), cmsSigRedTRCTag, g) &&
            cmsWriteTag(p.get(), cmsSigGreenTRCTag, g) && cmsWriteTag(p.get(), cmsSigBlueTRCTag, g);
  cmsFreeToneCurve(g);
  return ok ? std::move(p) : Profile();
}

// A float transform without the engine's one-pixel cache, so that it may be run from several
// threads at once.
inline Transform transform(const Profile& from, cmsUInt32Number in_format, const Profile& to,
                           cmsUInt32Number out_format, cmsUInt32Number intent) {
  if (!from || !to) return Transform();
  return Transform(
      cmsCreateTransform(from.get(), in_format, to.get(), out_format, intent, cmsFLAGS_NOCACHE));
}

}  // namespace tunsel::lcms
