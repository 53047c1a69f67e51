/*
 * Fills or overlays the image rows that one band covers. Each on_band first asks band_rows for its
 * slice of the target; an empty slice is skipped and answered with Continue. The base sink then
 * writes pixels by the kind of view and lays rich black on top, while the warning sink only
 * blends, so it must run on rows that already hold the base image.
 */
#include "preview/preview_sinks.h"

#include <algorithm>

namespace tunsel {

std::span<std::uint8_t> band_rows(const PreviewTarget& target, const BandPlanes& band) {
  const std::size_t row_bytes = std::size_t{target.width} * bytes_per_pixel(target.format);
  const std::size_t begin = std::size_t{band.first_row} * row_bytes;
  if (band.width != target.width || begin >= target.pixels.size()) return {};
  // A band that runs past the image is cut: with 300 bytes per row, first_row 8 and 3000 image
  // bytes, a band of 4 rows gets 600 bytes, not 1200.
  const std::size_t length =
      std::min(std::size_t{band.rows} * row_bytes, target.pixels.size() - begin);
  return target.pixels.subspan(begin, length);
}

std::expected<BandStep, std::string> PreviewBaseSink::on_band(const BandPlanes& band) {
  const std::span<std::uint8_t> rows = band_rows(target_, band);
  if (rows.empty()) return BandStep::Continue;
  const BandPlaneSpan planes(band.planes);
  switch (view_.kind) {
    case PreviewView::Kind::Plane:
      if (view_.plane < planes.size()) plane_to_rgb(planes[view_.plane], rows, target_.format);
      break;
    case PreviewView::Kind::TotalInk:
      sum_band_total_ink(planes, view_.total_ink_planes, totals_);
      total_ink_to_rgb(totals_, view_.limit, rows, target_.format, stats_);
      break;
    case PreviewView::Kind::Composite:
      if (view_.visibility.visible_spots.empty()) {
        composite_to_rgb(planes, view_.visibility.process_visible, rows, target_.format);
      } else {
        interleave_cmyk(view_.visibility, planes, cmyk_);
        cmyk_to_rgb_simple(cmyk_, rows, target_.format);
      }
      break;
    case PreviewView::Kind::CompositeThroughProfile: {
      interleave_cmyk(view_.visibility, planes, cmyk_);
      auto converted = view_.transform->convert(cmyk_, rows);
      // A failed conversion returns before the overlay, so this band adds nothing to the rich
      // black count.
      if (!converted) return std::unexpected(std::move(converted.error()));
      break;
    }
  }
  // Blends into the rows just written, so it has to follow the switch.
  if (rich_black_ && planes.size() >= 4) {
    stats_.rich_black_pixels += overlay_rich_black(
        planes, cutoff_, rows, target_.format,
        BandPosition{target_.width, target_.origin_x, target_.origin_y, band.first_row});
  }
  return BandStep::Continue;
}

std::expected<BandStep, NoSinkError> PreviewWarningSink::on_band(const BandPlanes& band) {
  const std::span<std::uint8_t> rows = band_rows(target_, band);
  if (rows.empty()) return BandStep::Continue;
  overlay_warnings(band.planes, overprint_, white_overprint_, rows, target_.format,
                   BandPosition{target_.width, target_.origin_x, target_.origin_y, band.first_row},
                   stats_);
  return BandStep::Continue;
}

}  // namespace tunsel
