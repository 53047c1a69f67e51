// The preview's colour transform from a CMYK output profile to the colour engine's built-in
// sRGB: interleaved 8-bit CMYK (0 = no ink) into 8-bit RGB or RGBA image rows. The fill
// features of bleed generation use it too.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "tunsel/preview_pixels.h"

namespace tunsel {

// Who calls `convert`: one thread, or several at once. A shared transform keeps no
// one-pixel cache (the engine's NOCACHE), which changes no output byte.
enum class TransformSharing : std::uint8_t { OneThread = 0, Threads = 1 };

class CmykPreviewTransform {
 public:
  // Builds the transform, relative colorimetric first and perceptual when the engine refuses
  // that. Errors are the detail texts of the preview's profile error: "the preview profile is
  // not a CMYK profile", or the engine's own text.
  static std::expected<CmykPreviewTransform, std::string> create(
      std::span<const std::uint8_t> icc_profile, PixelFormat format,
      TransformSharing sharing = TransformSharing::OneThread);

  // Converts min(out pixels, cmyk bytes / 4) pixels into `out`; alpha 255, red in byte 2 and
  // blue in byte 0 for BGRA. Safe to call from several threads at once on a transform built
  // with TransformSharing::Threads.
  std::expected<void, std::string> convert(std::span<const std::uint8_t> cmyk,
                                           std::span<std::uint8_t> out) const;

  CmykPreviewTransform(CmykPreviewTransform&&) noexcept;
  CmykPreviewTransform& operator=(CmykPreviewTransform&&) noexcept;
  ~CmykPreviewTransform();

 private:
  struct State;
  explicit CmykPreviewTransform(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tunsel
