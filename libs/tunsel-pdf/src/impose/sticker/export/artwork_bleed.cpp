/*
 * Works out how far a sticker's print area reaches past its placed artwork and grows raster
 * samples to fill it. The reach is found first as a box in sheet millimetres. build_raster_bleed
 * then turns the distance between that box and the placement into pixel margins, and fills them by
 * content-aware growth or by mirroring. Warnings gather in a list the caller owns, which holds no
 * two equal entries.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "tunsel-pdf/impose/content_aware_bleed.h"
#include "tunsel-pdf/impose/sticker/artwork.h"

namespace tunsel::pdf::impose {

StickerWarning make_sticker_warning(std::string_view code, std::string_view file) {
  return {std::string(code), std::string(file)};
}

void push_sticker_warning(std::vector<StickerWarning>& warnings, StickerWarning warning) {
  if (std::ranges::find(warnings, warning) == warnings.end()) {
    warnings.push_back(std::move(warning));
  }
}

namespace {

// A bleed that is not above 0, NaN included, counts as none.
double bleed_of(const StickerPlacement& p) { return p.bleed_mm > 0 ? p.bleed_mm : 0.0; }

// The share of `pixels` that `amount_mm` takes of `size_mm`: 600 pixels over 50 mm with 2 mm of
// bleed give 24. The negated comparisons also send NaN to 0, and the cap comes before the cast
// because casting a double outside the integer's range is undefined.
std::uint64_t pixel_margin(std::uint32_t pixels, double amount_mm, double size_mm) {
  if (!(size_mm > 0) || !(amount_mm > 0) || pixels == 0) return 0;
  const double v = std::round(static_cast<double>(pixels) * amount_mm / size_mm);
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(v);
}

}  // namespace

// A circle is centred on the placement and takes its radius from the longer side, so the shorter
// side gets more bleed. A 40 by 30 mm placement with 2 mm of bleed has r = 22 and a box of 44 by
// 44, which is 2 mm past the sides but 7 mm past top and bottom.
Rect sticker_bleed_box(const StickerPlacement& p) {
  const double x = p.x_mm, y = p.y_mm, w = p.placed_width_mm, h = p.placed_height_mm;
  const double e = bleed_of(p);
  switch (p.cut_shape) {
    case CutShape::Circle: {
      const double r = std::max(w, h) / 2 + e;
      const double cx = x + w / 2, cy = y + h / 2;
      return {cx - r, cy - r, cx + r, cy + r};
    }
    case CutShape::ReadySheet: return {x, y, x + w, y + h};
    case CutShape::DieCut:
    case CutShape::Rectangle: break;
  }
  return {x - e, y - e, x + w + e, y + h + e};
}

// The artwork's size before it is turned: at 90 degrees the placed width is the source's height.
// Any other rotation value leaves the sides as they are.
std::pair<double, double> sticker_source_size_mm(const StickerPlacement& p) {
  if (p.rotation_degrees == 90) return {p.placed_height_mm, p.placed_width_mm};
  return {p.placed_width_mm, p.placed_height_mm};
}

std::expected<RasterBleedResult, std::string> build_raster_bleed(const ImageItem& image,
                                                                 const StickerPlacement& p) {
  if (image.kind != ImageItemKind::Samples) {
    return std::unexpected("Sticker print bleed currently requires raw raster artwork data.");
  }
  const Rect b = sticker_bleed_box(p);
  const auto [tw, th] = sticker_source_size_mm(p);
  const double left = p.x_mm - b.x0, right = b.x1 - (p.x_mm + p.placed_width_mm);
  const double top = p.y_mm - b.y0, bottom = b.y1 - (p.y_mm + p.placed_height_mm);
  const RasterMargins margins{
      pixel_margin(image.width_px, left, tw), pixel_margin(image.width_px, right, tw),
      pixel_margin(image.height_px, top, th), pixel_margin(image.height_px, bottom, th)};
  const RasterColor color = image.rgb ? RasterColor::Rgb : RasterColor::Gray;
  RasterBleedResult out;
  out.rgb = image.rgb;
  out.bits = image.bits;
  // Starts as an error so that the single test below runs the mirror both when content-aware
  // growth was not asked for and when it failed. Only the second case leaves a warning.
  std::expected<std::vector<std::uint8_t>, std::string> grown = std::unexpected(std::string());
  if (p.bleed_mm > 0 && p.bleed_fill_mode == BleedFillMode::ContentAwareFast) {
    grown = build_content_aware_bleed(image.data, image.width_px, image.height_px, color, margins);
    if (!grown) {
      out.warning =
          make_sticker_warning("impose.warnings.contentAwareBleedFallbackMirror", p.filename);
    }
  }
  if (!grown) {
    // An image without pixels has nothing to mirror: it gives empty samples and keeps its own
    // size, without margins.
    if (image.width_px == 0 || image.height_px == 0) {
      grown = std::vector<std::uint8_t>{};
    } else {
      grown = mirror_extend_raster(image.data, image.width_px, image.height_px, color, margins);
    }
    if (!grown) return std::unexpected(std::move(grown.error()));
  }
  const std::uint64_t w = image.width_px + margins.left + margins.right;
  const std::uint64_t h = image.height_px + margins.top + margins.bottom;
  if (image.width_px == 0 || image.height_px == 0) {
    out.width = image.width_px;
    out.height = image.height_px;
  } else {
    // The sums are held in 64 bits, so a size past 32 bits is caught here before the casts could
    // cut it short.
    if (w > 0xFFFFFFFFu || h > 0xFFFFFFFFu) {
      return std::unexpected("Failed to decode image: the image is too large");
    }
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
  }
  out.samples = std::move(*grown);
  return out;
}

}  // namespace tunsel::pdf::impose
