// Fill features: the CIE L*a*b* (D65) bytes by which the fill engine compares pixels, made
// from the ink samples of a known image.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tunsel/cmyk_preview_transform.h"
#include "tunsel/colorant.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::fill {

// Error code "invalid-profile" with its message.
struct FeatureError {
  std::string code;
  std::string message;
  friend bool operator==(const FeatureError&, const FeatureError&) = default;
};

// What a page's features need, prepared once per page and shared read-only by every strip
// and thread: the page's colorants and, with a CMYK output profile, its transform to sRGB.
struct FeatureTransform {
  std::vector<Colorant> colorants;
  std::shared_ptr<const CmykPreviewTransform> transform;  // null: the simple formula
};

// Without a profile the simple CMYK-to-RGB formula serves. A profile that the colour engine
// refuses twice gives "invalid-profile" "Cannot use the CMYK profile: {engine text}".
std::expected<FeatureTransform, FeatureError> prepare_feature_transform(
    std::span<const Colorant> colorants, const SharedIccProfile& profile);

// Features of width × rows pixels of ink samples (one byte per colorant of the transform,
// interleaved): three bytes a pixel, round(L* × 2.55), round(a* + 128), round(b* + 128),
// clamped to 0..255. Bytes after the last whole pixel are ignored. A conversion the engine
// refuses gives "invalid-profile" "CMYK feature conversion failed: {engine text}".
std::expected<std::vector<std::uint8_t>, FeatureError> compute_fill_features(
    const FeatureTransform& transform, std::uint32_t width, std::uint32_t rows,
    std::span<const std::uint8_t> ink);

// One sRGB pixel as feature bytes, in the arithmetic of compute_fill_features.
void lab_feature_bytes(const std::uint8_t rgb[3], std::uint8_t out[3]);

}  // namespace tunsel::fill
