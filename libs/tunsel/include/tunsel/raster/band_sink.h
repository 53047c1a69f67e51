// The values that describe one render and the contract between the render driver and the
// output that receives its bands.
//
// Pixel coordinates count whole pixels from the top-left corner of the page at the render's
// resolution, rows from the top down. A render delivers the rendered area (the whole page, or a
// region clamped to it) as bands: rows of tiles, each band one 8-bit plane per ink
// (0 no ink, 255 full ink).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace tunsel {

// Plain options of one render; only read by the render.
struct RenderOptions {
  double dpi = 72;                // one point is dpi / 72 pixels
  std::uint16_t tile_size = 256;  // requested tile side in pixels (see `tile_side`)
  std::uint8_t aliasing_threshold =
      1;                  // only without antialias: coverage ≥ this → full; 0 acts as 1
  bool antialias = true;  // false: every pixel covered 0 or 255 by the threshold
  bool simulate_overprint = true;  // false: every item knocks out all inks under it
};

// A rectangle of the page in pixels at the render's resolution.
struct PixelRegion {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelRegion&, const PixelRegion&) = default;
};

struct PixelSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// One band of the rendered area as the sink sees it. The storage belongs to the driver and is
// reused for the next band: a sink copies what it keeps.
struct BandPlanes {
  std::vector<std::vector<std::uint8_t>> planes;  // one per ink, each width × rows bytes
  std::uint32_t first_row = 0;                    // from the top of the rendered area
  std::uint32_t rows = 0;                         // the tile side, fewer for the last band
  std::uint32_t width = 0;                        // width of the rendered area
};

enum class BandStep : std::uint8_t { Continue, Stop };

// How a render ended when it did not fail.
enum class RenderOutcome : std::uint8_t { Done, Stopped };

// The driver's own failure: a render whose buffers would pass the memory ceiling (or the
// 32-bit tile and item numbering) is refused before anything is allocated.
struct RenderError {
  static constexpr const char* kCode = "render-failed";
  std::string message;
  friend bool operator==(const RenderError&, const RenderError&) = default;
};

// The error type of a sink that never fails.
struct NoSinkError {
  friend bool operator==(const NoSinkError&, const NoSinkError&) = default;
};

// The per-band output step of one kind of output. `on_band` is called once per band, in
// ascending `first_row` order, on the thread that called the render, never concurrently.
// There is no begin or finish call: the caller finishes the output after the render.
template <typename E>
class BandSink {
 public:
  using Error = E;
  virtual ~BandSink() = default;
  // Continue, Stop (ends the render without error) or the sink's own error (ends the render;
  // the driver hands it back unchanged).
  virtual std::expected<BandStep, E> on_band(const BandPlanes& band) = 0;
};

// Page size in pixels: w × dpi / 72 rounded half away from zero, then within 1..4294967295;
// a value that is not a number gives 1 (so 0 dpi gives a 1 × 1 page).
PixelSize page_pixel_size(double width_pt, double height_pt, double dpi);
std::uint32_t pixels_from_points(double points, double dpi);

// The region cut to a page of `size`: x' = min(x, W), width' = min(W − x', width), the same
// for y. The rendered area is empty when width' or height' is 0.
PixelRegion clamp_region_to_size(const PixelRegion& region, PixelSize size);

// The tile side actually used: 16 below 17, otherwise the request with its two low bits
// cleared (16..65532).
std::uint32_t tile_side(std::uint16_t tile_size);

// Coverage settings that every tile renderer gets: aliased coverage when antialias is off,
// with threshold max(aliasing_threshold, 1).
struct CoverageSettings {
  bool aliased = false;
  std::uint8_t threshold = 1;
};
CoverageSettings coverage_settings(const RenderOptions& options);

}  // namespace tunsel
