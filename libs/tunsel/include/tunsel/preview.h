// Page preview images: how a recorded page will print, as an 8-bit screen image.
//
// The composite of all inks that are not hidden (spots through their CMYK equivalents,
// optionally through a CMYK output profile), one ink plane as a grey film, or the total ink as
// a grey ramp with the area above a limit in red; with optional rich-black (green), overprint
// (blue) and white-overprint (magenta) overlays laid over it in diagonal stripes. The page is
// rendered band by band straight into the output image; nothing of it is kept.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "tunsel/core_error.h"
#include "tunsel/ink/icc_profile.h"
#include "tunsel/preview_pixels.h"
#include "tunsel/raster/band_sink.h"
#include "tunsel/recorded_page.h"

namespace tunsel {

enum class PreviewMode : std::uint8_t {
  Composite,  // the simulated print; uses `output_profile` when one is given
  Plane,      // one colorant plane, `plane` its index in colorant-table order
  TotalInk,   // the sum of the inks that are not hidden, limited by `total_ink_limit_percent`
};

// The preview request; owned by the caller and only read.
struct PreviewOptions {
  PreviewMode mode = PreviewMode::Composite;
  std::uint16_t plane = 0;                 // the colorant of `Plane`
  std::vector<std::uint16_t> hidden_inks;  // left out of the composite and the total ink
  double rich_black_cutoff_percent = 100;  // least black that counts as rich black
  bool warn_overprint = false;
  bool warn_white_overprint = false;
  bool warn_rich_black = false;
  double dpi = 72;
  SharedIccProfile output_profile;       // CMYK output profile of `Composite`
  double total_ink_limit_percent = 300;  // limit of `TotalInk`
  std::optional<PixelRegion> region;     // pixels of the whole page raster at `dpi`
  bool render_switch = true;             // the rasteriser's anti-aliasing switch
  bool simulate_overprint = true;
  PixelFormat pixel_format = PixelFormat::Rgb;
};

// Rows top to bottom without gaps, width × height × bytes per pixel bytes.
struct PreviewImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat pixel_format = PixelFormat::Rgb;
};

// Errors: `ColorantMissing` for a plane index beyond the colorants, `ColorProfile` for an
// output profile that is not CMYK or that the colour engine cannot use, `Write` for an image
// above limits::kMaxPreviewPixels, `Inner` with the render's own error text. The checks run
// before anything is rendered.
std::expected<std::pair<PreviewImage, PreviewStats>, CoreError> render_page_preview(
    const RecordedPage& page, const PreviewOptions& options);
std::expected<PreviewImage, CoreError> render_preview_image(const RecordedPage& page,
                                                            const PreviewOptions& options);

// The 8-bit rich-black cut-off: round(min(max(p, 0), 100) × 2.55), halves away from zero.
std::uint8_t rich_black_cutoff_byte(double percent);

}  // namespace tunsel
