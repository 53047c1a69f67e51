// The ink values under one device pixel, for the desktop viewer: a render of that one pixel
// whose sink keeps the first byte of every plane. No colour conversion and no hiding of inks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "tunsel/raster/render.h"
#include "tunsel/recorded_page.h"

namespace tunsel {

// Keeps, for each band, the first byte of every plane in plane order (the previous band's
// vector is replaced). With a 1 × 1 region the one band is the pixel. Never fails.
class InkSampleSink final : public BandSink<NoSinkError> {
 public:
  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override;
  // None until a band arrived (an empty rendered area delivers none).
  const std::optional<std::vector<std::uint8_t>>& inks() const { return inks_; }

 private:
  std::optional<std::vector<std::uint8_t>> inks_;
};

// `render_bands` with an ink sample sink: always Done unless the driver refuses the size.
RenderResult<NoSinkError> render_bands_ink_sample(const RenderInput& input, InkSampleSink& sink);

// The inks of every colorant of `page` at pixel (x, y) of the page at `dpi`, 0..255 in plane
// order: a render with tile side 16, anti-aliased, of the 1 × 1 region of the pixel. None
// without a render for a pixel off the page (x ≥ W or y ≥ H at that resolution).
std::optional<std::vector<std::uint8_t>> sample_page_inks(const RecordedPage& page, double dpi,
                                                          bool simulate_overprint, std::uint32_t x,
                                                          std::uint32_t y);

}  // namespace tunsel
