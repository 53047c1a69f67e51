/*
 * Renders a region of a recorded page to an image, as a composite, a single ink plane or a total
 * ink view, with optional overprint warnings. render_page_preview first settles the view, its
 * transform and the pixel area, so bad input fails before the costly part. It then renders the
 * page in bands into a base sink and, if warnings are wanted, renders a derived display list into
 * a second sink. Both sinks work on the same pixel buffer and statistics.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "preview/preview_sinks.h"
#include "tunsel/cmyk_preview_transform.h"
#include "tunsel/coverage.h"
#include "tunsel/display_list_queries.h"
#include "tunsel/limits.h"
#include "tunsel/preview.h"
#include "tunsel/raster/render.h"

namespace tunsel {
namespace {

CoreError profile_error(std::string text) {
  return CoreError{CoreError::ColorProfile{std::move(text)}};
}

CoreError render_error(const RenderError& error) {
  return CoreError{CoreError::Inner{error.message}};
}

// The input keeps pointers to `list` and `pattern_limit`, so both must stay alive until the render
// ends.
RenderInput render_input(const DisplayList& list, std::uint64_t inks, const RecordedPage& page,
                         const RenderOptions& options, const PixelRegion& area,
                         std::atomic<bool>& pattern_limit) {
  RenderInput input;
  input.display_list = &list;
  input.ink_count = inks;
  input.width_pt = page.width_pt;
  input.height_pt = page.height_pt;
  input.options = options;
  input.region = area;
  input.pattern_limit = &pattern_limit;
  return input;
}

// The render options of both preview renders; the warning render always simulates overprint.
RenderOptions preview_render_options(const PreviewOptions& options, bool simulate_overprint) {
  RenderOptions render;
  render.dpi = options.dpi;
  render.tile_size = 256;
  render.aliasing_threshold = 1;
  render.antialias = options.render_switch;
  render.simulate_overprint = simulate_overprint;
  return render;
}

// An output profile changes the view only in composite mode; the plane and total ink views ignore
// it.
PreviewView::Kind view_kind(const PreviewOptions& options) {
  switch (options.mode) {
    case PreviewMode::Plane: return PreviewView::Kind::Plane;
    case PreviewMode::TotalInk: return PreviewView::Kind::TotalInk;
    case PreviewMode::Composite: break;
  }
  return options.output_profile != nullptr ? PreviewView::Kind::CompositeThroughProfile
                                           : PreviewView::Kind::Composite;
}

}  // namespace

// Maps 0 to 100 percent onto a byte, so 80% becomes 204. Values outside the range are clamped
// first. NaN passes through both the max and the min unchanged and is caught by the test below.
std::uint8_t rich_black_cutoff_byte(double percent) {
  const double clamped = std::min(std::max(percent, 0.0), 100.0);
  if (!(clamped >= 0.0)) return 0;  // NaN
  return static_cast<std::uint8_t>(std::min(255.0, std::round(clamped * 2.55)));
}

std::expected<std::pair<PreviewImage, PreviewStats>, CoreError> render_page_preview(
    const RecordedPage& page, const PreviewOptions& options) {
  const std::vector<Colorant>& colorants = page.colorants.colorants();

  // Checks and set-up: a bad plane or profile costs no render.
  PreviewView view;
  view.kind = view_kind(options);
  // Declared out here because the view stores a pointer to the transform inside it, which both
  // must share until the render is done.
  std::optional<CmykPreviewTransform> transform;
  if (view.kind == PreviewView::Kind::Plane) {
    if (options.plane >= colorants.size()) {
      return std::unexpected(
          CoreError{CoreError::ColorantMissing{options.plane, colorants.size()}});
    }
    view.plane = options.plane;
  } else if (view.kind == PreviewView::Kind::CompositeThroughProfile) {
    // Tested before `create` so that a profile of another colour space is refused without starting
    // the colour engine.
    if (options.output_profile->data_space() != IccDataSpace::Cmyk) {
      return std::unexpected(profile_error("the preview profile is not a CMYK profile"));
    }
    auto built =
        CmykPreviewTransform::create(options.output_profile->bytes(), options.pixel_format);
    if (!built) return std::unexpected(profile_error(std::move(built.error())));
    transform.emplace(std::move(*built));
    view.transform = &*transform;
  } else if (view.kind == PreviewView::Kind::TotalInk) {
    view.limit = total_ink_limit_from_percent(options.total_ink_limit_percent);
  }
  view.visibility = ink_visibility(colorants, options.hidden_inks);
  // Lists the planes to be summed: all colorants except those the caller hid.
  if (view.kind == PreviewView::Kind::TotalInk) {
    for (std::size_t i = 0; i < colorants.size(); ++i) {
      if (std::find(options.hidden_inks.begin(), options.hidden_inks.end(), i) ==
          options.hidden_inks.end()) {
        view.total_ink_planes.push_back(i);
      }
    }
  }

  const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, options.dpi);
  // Without a region the whole page is taken; a region reaching past the page is cut to its size.
  const PixelRegion area = clamp_region_to_size(
      options.region.value_or(PixelRegion{0, 0, size.width, size.height}), size);
  // Multiplied in 64 bits, since two 32-bit sides can overflow, and compared with the limit before
  // the pixel buffer is allocated.
  const std::uint64_t pixel_count = std::uint64_t{area.width} * area.height;
  if (pixel_count > limits::kMaxPreviewPixels) {
    return std::unexpected(CoreError{
        CoreError::Write{"the preview would have " + std::to_string(pixel_count) +
                         " pixels, more than " + std::to_string(limits::kMaxPreviewPixels)}});
  }

  PreviewImage image;
  image.width = area.width;
  image.height = area.height;
  image.pixel_format = options.pixel_format;
  image.pixels.assign(pixel_count * bytes_per_pixel(options.pixel_format), 0);
  PreviewStats stats;
  stats.pixel_count = pixel_count;
  // A region that misses the page is no error: it gives an empty image and zero pixels, but only
  // after the plane and profile checks have passed.
  if (pixel_count == 0) return std::pair{std::move(image), stats};

  // The target refers to the image's own pixels, so that buffer must not be resized or moved until
  // both renders are finished.
  const PreviewTarget target{image.pixels, options.pixel_format, area.width, area.x, area.y};
  const std::uint8_t cutoff = rich_black_cutoff_byte(options.rich_black_cutoff_percent);

  {
    // The base render completes before the warning pass starts, because the warnings are drawn
    // into the same target.
    PreviewBaseSink sink(view, target, options.warn_rich_black, cutoff, stats);
    std::atomic<bool> tiling_limit{false};
    auto rendered =
        render_bands(render_input(page.display_list, colorants.size(), page,
                                  preview_render_options(options, options.simulate_overprint), area,
                                  tiling_limit),
                     sink);
    if (!rendered) {
      // The error holds either a text, passed on as a colour profile error, or a RenderError,
      // passed on as an inner error.
      if (const std::string* text = std::get_if<std::string>(&rendered.error())) {
        return std::unexpected(profile_error(*text));
      }
      return std::unexpected(render_error(std::get<RenderError>(rendered.error())));
    }
  }

  // The second render is skipped when neither warning is asked for. It has its own display list
  // with kWarningPlaneCount planes in place of the page's colorants, and it simulates overprint
  // whatever the caller's option says.
  if (options.warn_overprint || options.warn_white_overprint) {
    const DisplayList warning = build_warning_display_list(page.display_list);
    PreviewWarningSink sink(target, options.warn_overprint, options.warn_white_overprint, stats);
    std::atomic<bool> tiling_limit{false};
    auto rendered =
        render_bands(render_input(warning, kWarningPlaneCount, page,
                                  preview_render_options(options, true), area, tiling_limit),
                     sink);
    if (!rendered) {
      if (const RenderError* error = std::get_if<RenderError>(&rendered.error())) {
        return std::unexpected(render_error(*error));
      }
    }
  }
  return std::pair{std::move(image), stats};
}

// Runs the full preview, warnings included, and drops the statistics.
std::expected<PreviewImage, CoreError> render_preview_image(const RecordedPage& page,
                                                            const PreviewOptions& options) {
  auto result = render_page_preview(page, options);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(result->first);
}

}  // namespace tunsel
