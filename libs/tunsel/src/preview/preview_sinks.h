// The band sinks of the page preview: the base image and the warning overlays. Both write the
// rows of one band straight into the caller's image and count into its statistics; scratch
// buffers are reused from band to band.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tunsel/cmyk_preview_transform.h"
#include "tunsel/preview_pixels.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {

// What the base image shows, worked out once per preview.
struct PreviewView {
  enum class Kind : std::uint8_t { Plane, TotalInk, Composite, CompositeThroughProfile };
  Kind kind = Kind::Composite;
  std::size_t plane = 0;                            // Plane
  std::vector<std::size_t> total_ink_planes;        // TotalInk: the visible inks
  std::uint32_t limit = 765;                        // TotalInk, 8-bit units
  InkVisibility visibility;                         // Composite views
  const CmykPreviewTransform* transform = nullptr;  // CompositeThroughProfile
};

// The image being filled: output width × height pixels and the area's place on the page.
struct PreviewTarget {
  std::span<std::uint8_t> pixels;
  PixelFormat format = PixelFormat::Rgb;
  std::uint32_t width = 0;
  std::uint32_t origin_x = 0;
  std::uint32_t origin_y = 0;
};

// Fails with the colour engine's text when the profile transform fails.
class PreviewBaseSink final : public BandSink<std::string> {
 public:
  PreviewBaseSink(const PreviewView& view, const PreviewTarget& target, bool rich_black,
                  std::uint8_t rich_black_cutoff, PreviewStats& stats)
      : view_(view),
        target_(target),
        rich_black_(rich_black),
        cutoff_(rich_black_cutoff),
        stats_(stats) {}

  std::expected<BandStep, std::string> on_band(const BandPlanes& band) override;

 private:
  const PreviewView& view_;
  PreviewTarget target_;
  bool rich_black_;
  std::uint8_t cutoff_;
  PreviewStats& stats_;
  std::vector<std::uint32_t> totals_;  // reused per band
  std::vector<std::uint8_t> cmyk_;     // reused per band
};

// Lays the overprint and white-overprint overlays of the warning render over finished rows.
class PreviewWarningSink final : public BandSink<NoSinkError> {
 public:
  PreviewWarningSink(const PreviewTarget& target, bool overprint, bool white_overprint,
                     PreviewStats& stats)
      : target_(target), overprint_(overprint), white_overprint_(white_overprint), stats_(stats) {}

  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override;

 private:
  PreviewTarget target_;
  bool overprint_;
  bool white_overprint_;
  PreviewStats& stats_;
};

// The rows of `band` within the target image; empty when the band lies outside it.
std::span<std::uint8_t> band_rows(const PreviewTarget& target, const BandPlanes& band);

}  // namespace tunsel
