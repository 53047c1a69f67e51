// Per-band pixel conversions of the page preview and of the composite outputs.
//
// Every function works on the 8-bit ink planes of one band (0 = no ink, 255 = full ink, one
// plane per colorant in colorant-table order, all of the same length) and writes into caller
// buffers that are reused from band to band: nothing here allocates once the buffers have
// reached the band's size. Output rows are 8-bit RGB, RGBA or BGRA with alpha 255.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tunsel/colorant.h"
#include "tunsel/small_vector.h"

namespace tunsel {

enum class PixelFormat : std::uint8_t { Rgb = 0, Rgba = 1, Bgra = 2 };

constexpr std::size_t bytes_per_pixel(PixelFormat format) {
  return format == PixelFormat::Rgb ? 3 : 4;
}

// What a preview counted; every count is in pixels of the rendered raster.
struct PreviewStats {
  std::uint64_t pixel_count = 0;
  std::uint64_t over_limit_pixels = 0;       // total ink strictly above the limit
  std::uint64_t overprint_pixels = 0;        // overprint overlay coverage of 128 or more
  std::uint64_t white_overprint_pixels = 0;  // white-overprint overlay coverage of 128 or more
  std::uint64_t rich_black_pixels = 0;       // pixels the rich-black test marks
  std::uint32_t max_total_ink = 0;           // largest total ink, 8-bit units (255 = 100 %)
};

using BandPlaneSpan = std::span<const std::vector<std::uint8_t>>;

// The inks that a composite shows, worked out once per call from the hidden-ink list.
struct InkVisibility {
  struct Spot {
    std::size_t plane = 0;
    std::array<float, 4> cmyk{};  // the spot's CMYK equivalent, 0..1
    // Per plate value v, the factors 1 − v / 255 × cmyk[k] that the fold multiplies by: 256
    // entries, made by `ink_visibility`.
    std::vector<std::array<float, 4>> transmission;
  };
  std::array<bool, 4> process_visible{true, true, true, true};  // Cyan, Magenta, Yellow, Black
  std::vector<Spot> visible_spots;  // spot colorants that are not hidden, in plane order
};

// Hidden indices that name no colorant are ignored.
InkVisibility ink_visibility(std::span<const Colorant> colorants,
                             std::span<const std::uint16_t> hidden_inks);

// Fills `out` with 4 bytes C, M, Y, K per pixel of the band. Without visible spots each byte
// is its process plane (0 when hidden or absent); visible spots are folded in as layers of
// ink whose light transmissions multiply, in 32-bit floats.
void interleave_cmyk(const InkVisibility& visibility, BandPlaneSpan planes,
                     std::vector<std::uint8_t>& out);

// The planes that the interleave reads for one band, looked up once: the four process
// planes (null when hidden or absent) and the visible spot planes with their CMYK
// equivalents.
struct CmykSources {
  struct Spot {
    const std::uint8_t* data = nullptr;
    std::array<float, 4> cmyk{};
    const std::array<float, 4>* transmission = nullptr;  // 256 entries
  };
  std::array<const std::uint8_t*, 4> process{};
  SmallVector<Spot, 16> spots;
};
CmykSources cmyk_sources(const InkVisibility& visibility, BandPlaneSpan planes);

// Pixels [first, first + count) of the band as C, M, Y, K bytes into `out` (4 × count bytes),
// exactly as `interleave_cmyk` makes them; runs of one band may be made on different threads.
void interleave_cmyk_run(const CmykSources& sources, std::size_t first, std::size_t count,
                         std::uint8_t* out);
// The row of `width` pixels from `first` (not the band's first row) into `out`, which holds
// the row above as `interleave_cmyk_run` made it: the same bytes, made only where a source
// differs from the row above. Returns the pixels [first, end) of the row that were made
// (empty when the row's sources all equal the row above's).
struct RowChange {
  std::size_t first = 0;
  std::size_t end = 0;
};
RowChange interleave_cmyk_row_below(const CmykSources& sources, std::size_t first,
                                    std::size_t width, std::uint8_t* out);
void interleave_cmyk_planes(std::span<const Colorant> colorants, BandPlaneSpan planes,
                            std::span<const std::uint16_t> hidden_inks,
                            std::vector<std::uint8_t>& out);
void interleave_cmyk_planes_default(std::span<const Colorant> colorants, BandPlaneSpan planes,
                                    std::vector<std::uint8_t>& out);

// round((255 − a) × (255 − k) / 255), exactly, in integers.
constexpr std::uint8_t mix_with_black(std::uint32_t a, std::uint32_t k) {
  const std::uint32_t p = (255 - a) * (255 - k);
  return static_cast<std::uint8_t>((p + ((p + 127) >> 8) + 128) >> 8);
}

// Interleaved CMYK bytes to rows: min(out pixels, cmyk bytes / 4) pixels are converted.
void cmyk_to_rgb_simple(std::span<const std::uint8_t> cmyk, std::span<std::uint8_t> out,
                        PixelFormat format);

// The first four planes straight to rows, a hidden process ink counting as 0; spots are not
// shown.
void composite_to_rgb(BandPlaneSpan planes, const std::array<bool, 4>& process_visible,
                      std::span<std::uint8_t> out, PixelFormat format);

// One plane as a grey film: white = no ink.
void plane_to_rgb(std::span<const std::uint8_t> plane, std::span<std::uint8_t> out,
                  PixelFormat format);

// `totals` gets one entry per pixel of the band: the sum of the listed planes.
void sum_band_total_ink(BandPlaneSpan planes, std::span<const std::size_t> plane_indices,
                        std::vector<std::uint32_t>& totals);

// Totals to a grey ramp up to `limit` (8-bit units) and red above it; counts the over-limit
// pixels and raises the maximum total in `stats`.
void total_ink_to_rgb(std::span<const std::uint32_t> totals, std::uint32_t limit,
                      std::span<std::uint8_t> out, PixelFormat format, PreviewStats& stats);

// Where a band lies on the page raster: the overlays' diagonal stripes are anchored there so
// that they stay in place across bands and regions.
struct BandPosition {
  std::uint32_t width = 0;      // rendered width in pixels
  std::uint32_t origin_x = 0;   // x of the rendered area on the page raster
  std::uint32_t origin_y = 0;   // y of the rendered area on the page raster
  std::uint32_t first_row = 0;  // the band's first row within the rendered area
};

// 77 where bit 2 of (page x + page y) is set, else 255: stripes four pixels wide.
constexpr std::uint32_t stripe_weight(std::uint64_t page_x, std::uint64_t page_y) {
  return ((page_x + page_y) & 4u) != 0 ? 77u : 255u;
}

// Blends green over rich-black pixels (Black ≥ cutoff and any of Cyan, Magenta, Yellow above
// 0); needs at least four planes (the caller checks); cutoff is taken as at least 1. Returns
// the number of pixels marked.
std::uint64_t overlay_rich_black(BandPlaneSpan planes, std::uint8_t cutoff,
                                 std::span<std::uint8_t> out, PixelFormat format,
                                 const BandPosition& position);

// The overprint (plane 0, blue) and white-overprint (plane 1, magenta) overlays of the warning
// render, laid in that order over the finished rows of the band; counts pixels whose coverage
// is 128 or more into `stats`.
void overlay_warnings(BandPlaneSpan planes, bool overprint, bool white_overprint,
                      std::span<std::uint8_t> out, PixelFormat format, const BandPosition& position,
                      PreviewStats& stats);

}  // namespace tunsel
