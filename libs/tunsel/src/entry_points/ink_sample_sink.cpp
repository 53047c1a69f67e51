/*
 * Finds the ink values under one pixel by rendering a region of 1 x 1 pixels. sample_page_inks
 * builds the render input, and InkSampleSink keeps the first byte of each plane it is handed.
 */
#include "tunsel/ink_sample_sink.h"

#include "tunsel/page_render_input.h"

namespace tunsel {

// An empty plane yields 0, so the result keeps one entry per plane. A later band would replace the
// values of an earlier one.
std::expected<BandStep, NoSinkError> InkSampleSink::on_band(const BandPlanes& band) {
  std::vector<std::uint8_t> inks;
  inks.reserve(band.planes.size());
  for (const std::vector<std::uint8_t>& plane : band.planes) {
    inks.push_back(plane.empty() ? 0 : plane.front());
  }
  inks_ = std::move(inks);
  return BandStep::Continue;
}

RenderResult<NoSinkError> render_bands_ink_sample(const RenderInput& input, InkSampleSink& sink) {
  return render_bands(input, sink);
}

std::optional<std::vector<std::uint8_t>> sample_page_inks(const RecordedPage& page, double dpi,
                                                          bool simulate_overprint, std::uint32_t x,
                                                          std::uint32_t y) {
  const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, dpi);
  // The coordinates are unsigned, so the upper bounds are enough. On a page 100 pixels wide, x =
  // 99 is the last column accepted.
  if (x >= size.width || y >= size.height) return std::nullopt;
  std::atomic<bool> pattern_limit{false};  // the viewer does not report it
  RenderOptions options;
  options.dpi = dpi;
  options.tile_size = 16;
  options.antialias = true;
  options.aliasing_threshold = 1;
  options.simulate_overprint = simulate_overprint;
  const RenderInput input =
      page_render_input(page, options, pattern_limit, PixelRegion{x, y, 1, 1});
  InkSampleSink sink;
  // A failed render gives the same empty result as a point off the page.
  if (!render_bands_ink_sample(input, sink)) return std::nullopt;
  return sink.inks();
}

}  // namespace tunsel
