// An edge strip of a page as one pixel-interleaved buffer, for bleed generation: the strip is
// rendered as a region of the page and every band is copied into the caller's buffer.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "tunsel/raster/render.h"

namespace tunsel {

// Writes byte (y × w + x) of band plane c to buffer[(first_row + y) × c_n × w + x × c_n + c],
// c_n the channel count and w the band width (the region's width after clamping to the page),
// so the buffer holds the strip rows from the top, channels in plane order. The buffer is the
// caller's, zero-filled, at least c_n × w × h bytes; a byte that would fall past it is not
// written. Nothing is written with 0 channels. Never fails.
class EdgeStripSink final : public BandSink<NoSinkError> {
 public:
  EdgeStripSink(std::uint64_t channels, std::span<std::uint8_t> buffer)
      : channels_(channels), buffer_(buffer) {}
  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override;

 private:
  std::uint64_t channels_;
  std::span<std::uint8_t> buffer_;
};

// `render_bands` with an edge strip sink (the strip rectangle as the input's region): always
// Done unless the driver refuses the size.
RenderResult<NoSinkError> render_bands_bleed(const RenderInput& input, EdgeStripSink& sink);

}  // namespace tunsel
