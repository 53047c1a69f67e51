/*
 * Renders recorded pages for the desktop viewer and reads ink figures from them. A page is first
 * recorded into a display list, and the view image, the point sample and the coverage all draw
 * from that recording, so one recording can serve many renders. The view image goes through the
 * preview renderer and yields RGBA pixels, while sampling and coverage feed raw ink planes to
 * sinks. Thumbnails are view images at a resolution derived from the wanted width. Errors come
 * back as text, or as an empty result when sampling.
 */
#include "tunsel-app/view/view_render.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include "tunsel-app/limits.h"
#include "tunsel/coverage_sink.h"
#include "tunsel/preview.h"
#include "tunsel/raster/render.h"
#include "tunsel/record.h"

namespace tunsel::app {
namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The page raster's side in pixels at `dpi`, before the 32-bit clamp of the render driver.
double raster_side(double points, double dpi) { return std::round(points * dpi / 72.0); }

// Raster sides are held in 32 bits, and a NaN or infinite size fails here too.
bool raster_fits(double width_pt, double height_pt, double dpi) {
  const double w = raster_side(width_pt, dpi);
  const double h = raster_side(height_pt, dpi);
  return std::isfinite(w) && std::isfinite(h) && w <= 4294967295.0 && h <= 4294967295.0;
}

// The result points at the page's display list and at the caller's flag, so both must outlive the
// render.
RenderInput page_render_input(const RecordedPage& page, double dpi, std::uint16_t tile_size,
                              bool simulate_overprint, std::optional<PixelRegion> region,
                              std::atomic<bool>& pattern_limit) {
  RenderInput input;
  input.display_list = &page.display_list;
  input.ink_count = page.colorants.size();
  input.width_pt = page.width_pt;
  input.height_pt = page.height_pt;
  input.options.dpi = dpi;
  input.options.tile_size = tile_size;
  input.options.antialias = true;
  input.options.simulate_overprint = simulate_overprint;
  input.region = region;
  input.pattern_limit = &pattern_limit;
  return input;
}

// Keeps the planes of the one pixel that a one-pixel region render delivers.
class PixelSink final : public BandSink<NoSinkError> {
 public:
  std::expected<BandStep, NoSinkError> on_band(const BandPlanes& band) override {
    // An empty band holds no pixel to read, so the render goes on to the next one.
    if (band.rows == 0 || band.width == 0) return BandStep::Continue;
    values.clear();
    // An empty plane still adds a 0, which keeps each value at the index of its plane.
    for (const auto& plane : band.planes) values.push_back(plane.empty() ? 0 : plane[0]);
    seen = true;
    // The region is a single pixel, so nothing after the first filled band matters.
    return BandStep::Stop;
  }
  std::vector<std::uint8_t> values;
  bool seen = false;
};

}  // namespace

RecordOptions desktop_record_options(const SharedIccProfile& cmyk_profile) {
  RecordOptions options;
  options.cmyk_profile = cmyk_profile;
  options.annotation_mode = 1;
  options.black_point_compensation = 1;
  options.convert_spots = 0;
  return options;
}

// The time covers the recording alone. The recording is shared and const, so several tasks can
// hold it at once.
std::expected<TimedRecording, std::string> record_page_timed(const SourceDocument& document,
                                                             std::size_t page_index,
                                                             const SharedIccProfile& cmyk_profile) {
  const auto start = Clock::now();
  auto page = record_page(document, page_index, desktop_record_options(cmyk_profile));
  if (!page) return std::unexpected(page.error().message());
  return TimedRecording{std::make_shared<const RecordedPage>(std::move(*page)), elapsed_ms(start)};
}

// Lowers the resolution until the page fits both the pixel count and the side limit, and returns
// it unchanged when it already fits. The area limit comes first, since the side test must see the
// resolution that it leaves.
double capped_page_dpi(double width_pt, double height_pt, double dpi) {
  double d = dpi;
  const double pixels = (width_pt / 72 * d) * (height_pt / 72 * d);
  if (pixels > limits::kMaxViewImagePixels) {
    // The pixel count grows with the square of the resolution, hence the root: at four times the
    // limit, 300 dpi becomes 150, then 149.85 with the small margin that leaves room for rounding
    // the sides.
    d = std::sqrt(limits::kMaxViewImagePixels / pixels) * d * 0.999;
  }
  // std::max with a NaN depends on the argument order, so that case is settled explicitly by
  // taking the width.
  const double longer =
      std::isnan(width_pt) || std::isnan(height_pt) ? width_pt : std::max(width_pt, height_pt);
  if (longer / 72 * d > limits::kMaxViewImageSide + 1) {
    // This comes down to the side limit times 72 over the longer side, whatever the resolution was
    // before.
    d = limits::kMaxViewImageSide * d / (longer / 72 * d);
  }
  return d;
}

// A caller that already holds the page's recording passes it in and skips that cost. With a null
// one the page is recorded here, and only then is record_ms filled in.
std::expected<ViewImage, std::string> render_view_image(const SourceDocument& document,
                                                        const ViewRenderRequest& request,
                                                        SharedRecordedPage recorded,
                                                        const SharedIccProfile& cmyk_profile) {
  // The negated comparison and the finite test together keep out zero, negatives, NaN and infinity
  // before anything costly starts.
  if (!std::isfinite(request.dpi) || !(request.dpi > 0)) {
    return std::unexpected("the resolution must be a positive number of dots per inch");
  }
  ViewImage image;
  if (recorded == nullptr) {
    auto recording = record_page_timed(document, request.page, cmyk_profile);
    if (!recording) return std::unexpected(recording.error());
    recorded = recording->page;
    image.record_ms = recording->record_ms;
  }
  const RecordedPage& page = *recorded;
  for (const Colorant& c : page.colorants.colorants())
    image.inks.push_back({c.name, c.cmyk, c.spot});
  for (RecordWarning w : page.warnings.codes()) {
    image.warnings.emplace_back(std::string(code_string(w)), std::string(message(w)));
  }

  PreviewOptions options;
  // A single ink wins over the total ink view. An index past the page's inks is ignored, so the
  // total ink view, if requested, or the default mode applies.
  if (request.ink && *request.ink < page.colorants.size()) {
    options.mode = PreviewMode::Plane;
    options.plane = static_cast<std::uint16_t>(*request.ink);
  } else if (request.total_ink_view) {
    options.mode = PreviewMode::TotalInk;
  }
  // Bit n hides ink n, so a mask of 5 hides inks 0 and 2. Inks from 64 up cannot be hidden this
  // way.
  for (std::uint16_t bit = 0; bit < 64; ++bit) {
    if ((request.hidden_inks >> bit) & 1) options.hidden_inks.push_back(bit);
  }
  options.total_ink_limit_percent = request.ink_limit_percent;
  options.rich_black_cutoff_percent = request.rich_black_k_percent;
  options.warn_overprint = request.overlay_overprint;
  options.warn_white_overprint = request.overlay_white_overprint;
  options.warn_rich_black = request.overlay_rich_black;
  options.simulate_overprint = request.simulate_overprint;
  options.render_switch = true;
  // A region's pixel coordinates belong to the requested resolution, so capping it would move the
  // region to another part of the page. Only whole-page renders are capped.
  options.dpi =
      request.region ? request.dpi : capped_page_dpi(page.width_pt, page.height_pt, request.dpi);
  options.region = request.region;
  options.pixel_format = PixelFormat::Rgba;
  options.output_profile = cmyk_profile;
  // The test uses the whole page even for a region, because the region is placed within the page's
  // full raster.
  if (!raster_fits(page.width_pt, page.height_pt, options.dpi)) {
    return std::unexpected("the page is too large to render at " + std::to_string(options.dpi) +
                           " dpi");
  }

  const auto start = Clock::now();
  auto preview = render_preview_image(page, options);
  if (!preview) return std::unexpected(preview.error().message());
  image.render_ms = elapsed_ms(start);
  image.pixels = std::move(preview->pixels);
  image.width = preview->width;
  image.height = preview->height;
  // `page` refers to the object behind this pointer, not to the pointer, so the move leaves it
  // valid.
  image.page = std::move(recorded);
  // After a cap this is lower than the requested value, and it is the one that matches the pixels.
  image.dpi = options.dpi;
  return image;
}

std::expected<ViewImage, std::string> render_thumbnail(const SourceDocument& document,
                                                       std::size_t page_index,
                                                       std::uint32_t width_px,
                                                       SharedRecordedPage recorded,
                                                       const SharedIccProfile& cmyk_profile) {
  auto geometry = page_geometry_at(document, page_index);
  if (!geometry)
    return std::unexpected("page " + std::to_string(page_index + 1) + " does not exist");
  ViewRenderRequest request;
  request.page = static_cast<std::uint32_t>(page_index);
  // A page 612 pt wide is 8.5 inches, so 170 pixels need 20 dpi. A page of zero width gives
  // infinity or NaN, which render_view_image refuses.
  request.dpi = width_px / (geometry->width_pt / 72);
  return render_view_image(document, request, std::move(recorded), cmyk_profile);
}

// Gives one value per ink at a pixel of the page raster at `dpi`, or nothing when the resolution
// is unusable, the pixel lies outside the raster or the render fails.
std::optional<std::vector<std::uint8_t>> sample_inks_at_point(const RecordedPage& page, double dpi,
                                                              std::uint32_t x_px,
                                                              std::uint32_t y_px,
                                                              bool simulate_overprint) {
  if (!std::isfinite(dpi) || !(dpi > 0)) return std::nullopt;
  const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, dpi);
  if (x_px >= size.width || y_px >= size.height) return std::nullopt;
  std::atomic<bool> pattern_limit{false};
  // Only one pixel is asked for, so the tile is far smaller than the one used for coverage.
  const RenderInput input = page_render_input(page, dpi, 16, simulate_overprint,
                                              PixelRegion{x_px, y_px, 1, 1}, pattern_limit);
  PixelSink sink;
  auto rendered = render_bands(input, sink);
  if (!rendered || !sink.seen) return std::nullopt;
  // The result has exactly one entry per colorant, with 0 for inks the render gave no plane for.
  sink.values.resize(page.colorants.size(), 0);
  // A member of a local object is not moved implicitly on return, so the move is spelled out.
  return std::move(sink.values);
}

// The mean coverage of each ink over the whole page. Means need little detail, so the resolution
// is low: a page of 612 × 792 pt is only 306 × 396 pixels.
std::vector<double> page_coverage(const RecordedPage& page, bool simulate_overprint) {
  constexpr double kCoverageDpi = 36;
  CoverageAccumulator accumulator(page.colorants.size());
  std::atomic<bool> pattern_limit{false};
  const RenderInput input =
      page_render_input(page, kCoverageDpi, 256, simulate_overprint, std::nullopt, pattern_limit);
  CoverageSink sink(accumulator);
  (void)render_bands_coverage(input, sink);  // a failed render keeps what was counted
  std::vector<double> means;
  for (const CoverageJson& c : accumulator.colorant_coverage(page.colorants.colorants())) {
    means.push_back(c.mean);
  }
  return means;
}

}  // namespace tunsel::app
