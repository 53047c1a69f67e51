/*
 * Renders thin strips along a recorded page's edges and extends each outward into a band of ink
 * samples that fills the bleed. render_bleed_images works out sizes in pixels and checks the total
 * budget, then makes the left and right images before the top and bottom ones, which read the
 * finished sides to cover the corners. For each edge, render_edge_strip supplies page pixels,
 * fill_bleed_band extends them, and the band is put back into image orientation. Samples are
 * interleaved, one byte per colorant, and edges are indexed top 0, right 1, bottom 2, left 3.
 */
#include "tunsel-pdf/bleed/edge_images.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <variant>

#include "tunsel-fill/fill_band.h"
#include "tunsel-fill/fill_options.h"
#include "tunsel-fill/mirror_band.h"
#include "tunsel-fill/pixel_view.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/limits.h"
#include "tunsel/edge_strip_sink.h"
#include "tunsel/page_render_input.h"

namespace tunsel::pdf {

namespace {

// Largest 32-bit unsigned value. Larger depths are refused before the cast to std::uint32_t, which
// would be undefined for them.
constexpr double kMaxPixels = 4294967295.0;

PdfEditError depth_error() { return {"image-too-large", "Bleed depth is too large."}; }

PdfEditError budget_error() {
  return {"image-too-large",
          "Bleed edge bands exceed 32 MiB of ink samples. Reduce dpi or context_mm, or process "
          "fewer pages."};
}

// Takes 128 bits so that a product of channels, width and height cannot wrap and slip under the
// limit.
bool over_budget(unsigned __int128 samples) { return samples > limits::kMaxBleedSamples; }

// Pixel (x, y) of an image `width` pixels wide, `channels` bytes a pixel.
const std::uint8_t* pixel(const std::vector<std::uint8_t>& image, std::uint64_t width,
                          std::uint64_t channels, std::uint64_t x, std::uint64_t y) {
  return image.data() + (y * width + x) * channels;
}

// Left (left = true) or right side edge: strip columns turned into known rows, the band
// turned back into image columns.
EditResult<EdgeImage> side_edge(const RecordedPage& page, bool left, std::uint32_t W,
                                std::uint32_t H, std::uint32_t Ch, std::uint32_t depth,
                                const Rect& placement, const BleedOptions& options,
                                const fill::FeatureTransform& transform,
                                RecordWarningSet& warnings) {
  const std::uint64_t C = page.colorants.size();
  auto strip = render_edge_strip(page, {left ? 0 : W - Ch, 0, Ch, H}, options.dpi, warnings);
  if (!strip) return std::unexpected(strip.error());
  std::vector<std::uint8_t> known(std::uint64_t{H} * Ch * C);
  // Known row 0 is the page column right at the edge, and later rows go inward; each row is H
  // pixels wide. With Ch = 4, row 0 of the right side comes from strip column 3.
  for (std::uint64_t k = 0; k < Ch; ++k) {
    const std::uint64_t column = left ? k : Ch - 1 - k;
    for (std::uint64_t y = 0; y < H; ++y) {
      std::memcpy(known.data() + (k * H + y) * C, pixel(*strip, Ch, C, column, y), C);
    }
  }
  // Gives the strip's memory back before the fill allocates its own, which lowers the peak; known
  // is released the same way before the image is allocated.
  strip->clear();
  strip->shrink_to_fit();
  auto band = fill_bleed_band(known, H, Ch, depth, C, transform, options.method);
  if (!band) return std::unexpected(band.error());
  known.clear();
  known.shrink_to_fit();
  EdgeImage image;
  image.width = depth;
  image.height = H;
  image.placement = placement;
  image.samples.resize(std::uint64_t{depth} * H * C);
  for (std::uint64_t j = 0; j < depth; ++j) {
    // Band row 0 is the outermost and row depth - 1 touches the page. That is already left to
    // right for the left edge, but reversed for the right: with depth = 3, image column 0 comes
    // from band row 2.
    const std::uint64_t row = left ? j : depth - 1 - j;
    for (std::uint64_t y = 0; y < H; ++y) {
      std::memcpy(image.samples.data() + (y * depth + j) * C, pixel(*band, H, C, y, row), C);
    }
  }
  return image;
}

// Top (top = true) or bottom edge: known rows are the side images' rows around the strip's,
// so the corners are generated with this band.
EditResult<EdgeImage> top_bottom_edge(const RecordedPage& page, bool top, std::uint32_t W,
                                      std::uint32_t H, std::uint32_t Cv, std::uint32_t depth,
                                      const Rect& placement, const BleedImages& sides,
                                      const BleedOptions& options,
                                      const fill::FeatureTransform& transform,
                                      RecordWarningSet& warnings) {
  const std::uint64_t C = page.colorants.size();
  const EdgeImage* left = sides.edges[3] ? &*sides.edges[3] : nullptr;
  const EdgeImage* right = sides.edges[1] ? &*sides.edges[1] : nullptr;
  // A side without an image adds no columns, so the band then ends flush with the page on that
  // side.
  const std::uint64_t L = left != nullptr ? left->width : 0;
  const std::uint64_t R = right != nullptr ? right->width : 0;
  const std::uint64_t width = L + W + R;
  auto strip = render_edge_strip(page, {0, top ? 0 : H - Cv, W, Cv}, options.dpi, warnings);
  if (!strip) return std::unexpected(strip.error());
  std::vector<std::uint8_t> known(width * Cv * C);
  for (std::uint64_t k = 0; k < Cv; ++k) {
    // r is a row of the side images, which are H rows tall like the page, and s is the same row
    // within the strip. At the bottom with H = 100, Cv = 10 and k = 0, r is 99 and s is 9, both
    // the last page row.
    const std::uint64_t r = top ? k : H - 1 - k;
    const std::uint64_t s = top ? k : Cv - 1 - k;
    std::uint8_t* out = known.data() + k * width * C;
    if (L > 0) std::memcpy(out, pixel(left->samples, L, C, 0, r), L * C);
    std::memcpy(out + L * C, pixel(*strip, W, C, 0, s), std::uint64_t{W} * C);
    if (R > 0) std::memcpy(out + (L + W) * C, pixel(right->samples, R, C, 0, r), R * C);
  }
  strip->clear();
  strip->shrink_to_fit();
  auto band = fill_bleed_band(known, static_cast<std::uint32_t>(width), Cv, depth, C, transform,
                              options.method);
  if (!band) return std::unexpected(band.error());
  EdgeImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = depth;
  image.placement = placement;
  // The fill returns the outermost row first, which suits the top image. The bottom image starts
  // at the page, so its rows are copied in reverse.
  if (top) {
    image.samples = std::move(*band);
  } else {
    image.samples.resize(band->size());
    const std::uint64_t row_bytes = width * C;
    for (std::uint64_t j = 0; j < depth; ++j) {
      std::memcpy(image.samples.data() + j * row_bytes, band->data() + (depth - 1 - j) * row_bytes,
                  row_bytes);
    }
  }
  return image;
}

}  // namespace

// region is in page pixels. The caller's warnings are touched only when the render succeeds.
EditResult<std::vector<std::uint8_t>> render_edge_strip(const RecordedPage& page,
                                                        const PixelRegion& region, double dpi,
                                                        RecordWarningSet& warnings) {
  const std::uint64_t C = page.colorants.size();
  // The cast comes first so that the whole product is computed in 128 bits, and nothing is
  // allocated until it passes.
  if (over_budget(static_cast<unsigned __int128>(C) * region.width * region.height)) {
    return std::unexpected(budget_error());
  }
  std::vector<std::uint8_t> buffer(C * region.width * region.height, 0);
  RenderOptions options;
  options.dpi = dpi;
  options.tile_size = 256;
  options.aliasing_threshold = 1;
  options.antialias = true;
  options.simulate_overprint = true;
  // The render input gets this flag by reference, so it must outlive render_bands_bleed and is
  // read only after that returns.
  std::atomic<bool> pattern_limit{false};
  const RenderInput input = page_render_input(page, options, pattern_limit, region);
  EdgeStripSink sink(C, buffer);
  auto done = render_bands_bleed(input, sink);
  if (!done) {
    std::string message = "the render failed";
    // The error is a variant; alternatives other than RenderError keep the general message.
    if (const auto* error = std::get_if<RenderError>(&done.error())) message = error->message;
    return edit_failure("render-failed", std::move(message));
  }
  RecordWarningSet local;
  if (pattern_limit.load()) local.insert(RecordWarning::TilingPatternLimit);
  warnings.merge(local);
  return buffer;
}

// Rows of known go from the page edge inward, while rows of the result go from the outermost to
// the one touching the page. Both callers arrange their pixels to fit this.
EditResult<std::vector<std::uint8_t>> fill_bleed_band(std::span<const std::uint8_t> known,
                                                      std::uint32_t width, std::uint32_t known_rows,
                                                      std::uint32_t band_rows,
                                                      std::uint64_t channels,
                                                      const fill::FeatureTransform& transform,
                                                      BleedMethod method) {
  if (over_budget(static_cast<unsigned __int128>(width) * (std::uint64_t{known_rows} + band_rows) *
                  channels)) {
    return std::unexpected(budget_error());
  }
  const fill::PixelView view{known, channels, width, known_rows};
  // Mirroring copies known pixels and needs no features, so transform goes unused here.
  if (method == BleedMethod::Mirror) return fill::mirror_band(view, band_rows);
  auto features = fill::compute_fill_features(transform, width, known_rows, known);
  if (!features) return edit_failure(features.error().code, features.error().message);
  // The view points into *features, which must stay alive until fill_band returns. It has three
  // channels a pixel whatever the number of inks.
  const fill::PixelView feature_view{*features, 3, width, known_rows};
  return fill::fill_band(view, feature_view, band_rows, fill::kBleedFillOptions);
}

// source is the area the page raster covers and target the area to reach, both in user space units
// with y pointing up. An edge where source already reaches target gets no image.
EditResult<BleedImages> render_bleed_images(const RecordedPage& page, const Rect& source,
                                            const Rect& target, double user_unit,
                                            const BleedOptions& options,
                                            const fill::FeatureTransform& transform) {
  const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, options.dpi);
  const std::uint32_t W = size.width;
  const std::uint32_t H = size.height;
  // Size of one pixel in user units. At 0.24 units a pixel, a gap of 8.5 needs ceil(35.4) = 36
  // pixels.
  const double pw = (source.x1 - source.x0) / W;
  const double ph = (source.y1 - source.y0) / H;
  const double depths[4] = {
      std::ceil(std::max(target.y1 - source.y1, 0.0) / ph),
      std::ceil(std::max(target.x1 - source.x1, 0.0) / pw),
      std::ceil(std::max(source.y0 - target.y0, 0.0) / ph),
      std::ceil(std::max(source.x0 - target.x0, 0.0) / pw),
  };
  // Converts millimetres to points, then to user units: 10 mm at a user unit of 1 is 28.35, or 119
  // pixels of 0.24.
  const double ctx_pt = std::max(options.context_mm * 72.0 / 25.4 / user_unit, 0.0);
  const double raw_h = std::ceil(ctx_pt / pw);
  const double raw_v = std::ceil(ctx_pt / ph);
  // NaN is caught here too, because std::max returns its first argument when the comparison is
  // false and so lets NaN through.
  for (double v : {depths[0], depths[1], depths[2], depths[3], raw_h, raw_v}) {
    if (!std::isfinite(v) || v > kMaxPixels) return std::unexpected(depth_error());
  }
  const auto T = static_cast<std::uint32_t>(depths[0]);
  const auto R = static_cast<std::uint32_t>(depths[1]);
  const auto B = static_cast<std::uint32_t>(depths[2]);
  const auto L = static_cast<std::uint32_t>(depths[3]);
  // The fill needs at least one known column or row to start from, and cannot use more than the
  // page has.
  const auto Ch = std::min<std::uint32_t>(W, std::max(1.0, raw_h));
  const auto Cv = std::min<std::uint32_t>(H, std::max(1.0, raw_v));
  using u128 = unsigned __int128;
  const u128 C = page.colorants.size();
  // The first term covers the top and bottom bands with their known rows, the second the side
  // bands. With W = H = 1000, depths of 10 and contexts of 20, that is 1020 * 60 + 60 * 1000 =
  // 121200 pixels, times C. The context counts on both sides even where a depth is 0.
  const u128 samples =
      C * ((u128{W} + L + R) * (u128{T} + B + 2 * u128{Cv}) + (u128{L} + R + 2 * u128{Ch}) * H);
  if (over_budget(samples)) return std::unexpected(budget_error());

  BleedImages out;
  // Placement follows whole pixels, so generated pixels keep the page's pixel size and an image
  // may pass target by less than one pixel: 36 pixels of 0.24 cover 8.64 for a gap of 8.5.
  const double left_x = source.x0 - L * pw;
  const double right_x = source.x1 + R * pw;
  if (L > 0) {
    auto image = side_edge(page, true, W, H, Ch, L, {left_x, source.y0, source.x0, source.y1},
                           options, transform, out.warnings);
    if (!image) return std::unexpected(image.error());
    out.edges[3] = std::move(*image);
  }
  if (R > 0) {
    auto image = side_edge(page, false, W, H, Ch, R, {source.x1, source.y0, right_x, source.y1},
                           options, transform, out.warnings);
    if (!image) return std::unexpected(image.error());
    out.edges[1] = std::move(*image);
  }
  if (T > 0) {
    // out is passed as the sides while its warnings are being changed. This works because
    // top_bottom_edge reads only edges 1 and 3, which are final by now.
    auto image =
        top_bottom_edge(page, true, W, H, Cv, T, {left_x, source.y1, right_x, source.y1 + T * ph},
                        out, options, transform, out.warnings);
    if (!image) return std::unexpected(image.error());
    out.edges[0] = std::move(*image);
  }
  if (B > 0) {
    auto image =
        top_bottom_edge(page, false, W, H, Cv, B, {left_x, source.y0 - B * ph, right_x, source.y0},
                        out, options, transform, out.warnings);
    if (!image) return std::unexpected(image.error());
    out.edges[2] = std::move(*image);
  }
  return out;
}

// The bytes searched for are U+FFFD, the character that replaces undecodable text. A name holding
// it no longer identifies the original ink, so it is refused along with too long a list.
std::optional<PdfEditError> colorant_limit_error(std::span<const Colorant> colorants) {
  bool lossy = false;
  for (const Colorant& c : colorants)
    lossy = lossy || c.name.find("\xEF\xBF\xBD") != std::string::npos;
  if (colorants.size() > limits::kMaxBleedColorants || lossy) {
    return PdfEditError{"unsupported-colorant",
                        "Bleed supports at most 32 colorants with lossless UTF-8 names."};
  }
  return std::nullopt;
}

// Gives the caller a dictionary to add entries to: a copy of the resolved XObject entry, or an
// empty one if the entry is missing or not a plain dictionary.
platform::pdf::Object xobject_resources(const platform::pdf::EditDocument& doc,
                                        const platform::pdf::Object& resources) {
  const platform::pdf::Object entry = resources.get("XObject");
  if (entry.is_dict() && !entry.is_stream()) {
    if (auto copy = copy_object(doc, entry.resolve())) return *copy;
  }
  return doc.new_dict();
}

}  // namespace tunsel::pdf
