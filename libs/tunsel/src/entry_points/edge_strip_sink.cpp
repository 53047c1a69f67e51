#include "tunsel/edge_strip_sink.h"

#include <algorithm>

namespace tunsel {

std::expected<BandStep, NoSinkError> EdgeStripSink::on_band(const BandPlanes& band) {
  const std::uint64_t channels = std::min<std::uint64_t>(channels_, band.planes.size());
  if (channels == 0 || band.width == 0) return BandStep::Continue;
  const std::uint64_t stride = channels_ * band.width;
  for (std::uint32_t y = 0; y < band.rows; ++y) {
    const std::uint64_t row = (std::uint64_t{band.first_row} + y) * stride;
    // Rows are written whole or not at all, so the pixel loop needs no check of its own.
    if (row + stride > buffer_.size()) break;
    std::uint8_t* out = buffer_.data() + row;
    for (std::uint64_t c = 0; c < channels; ++c) {
      const std::uint8_t* in = band.planes[c].data() + std::size_t{y} * band.width;
      for (std::uint32_t x = 0; x < band.width; ++x) out[x * channels_ + c] = in[x];
    }
  }
  return BandStep::Continue;
}

RenderResult<NoSinkError> render_bands_bleed(const RenderInput& input, EdgeStripSink& sink) {
  return render_bands(input, sink);
}

}  // namespace tunsel
