// The proof image export: one PNG per selected page of the composite preview as the press
// prints it (overprint simulated, every ink shown), whatever the view on screen shows.
#include <cmath>
#include <cstring>

#include "export_steps.h"
#include "platform/os/atomic_file.h"
#include "tunsel-cli/tools/png_encode.h"
#include "tunsel/preview.h"

namespace tunsel::app::export_steps {
namespace {

// A square page of 15811 px per side has 249987721 pixels and passes; 15812 px per side is
// refused.
constexpr std::uint64_t kMaxProofPixels = 250000000;

// PNG stores its resolution per metre, and an inch is 0.0254 m: 300 dpi gives 11811 and 72 dpi
// gives 2835. Zero, negative and NaN input gives 0, and large values stop at the 32-bit maximum,
// since converting them would be undefined.
std::uint32_t pixels_per_metre(double dpi) {
  const double value = std::round(dpi / 0.0254);
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

ExportOutcome proof_images(const ExportRequest& request, ExportProgress& progress) {
  const double dpi = request.settings.proof_dpi;
  // Decided once for the job, so either all the names carry a page number or none does.
  const bool several = request.pages.size() >= 2;
  begin(progress, request.pages.size());
  std::vector<std::filesystem::path> written;
  for (std::uint64_t i = 0; i < request.pages.size(); ++i) {
    // Images already saved stay on disk, so they are passed on to be counted and revealed.
    if (cancelled(progress)) return cancelled_outcome(request, written);
    before_step(progress, i);
    const std::uint64_t number = request.pages[i] + 1;
    const std::filesystem::path target = page_output_path(request.output, number, several);
    // Tested for each page, because a numbered name can match the open document even when the
    // chosen output name does not.
    if (names_input(request, target)) {
      return export_outcome::Failed{std::string(kInputOverwritten)};
    }
    auto recording = record_export_page(request, request.pages[i]);
    if (!recording) return export_outcome::Failed{recording.error()};
    const RecordedPage& page = *recording->page;
    const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, dpi);
    // Widened before multiplying, as 70000 × 70000 would overflow 32 bits. The test precedes the
    // render, so an oversized page fails before its image is made.
    if (std::uint64_t{size.width} * size.height > kMaxProofPixels) {
      return export_outcome::Failed{
          "page " + std::to_string(number) + " is " + std::to_string(size.width) + " × " +
          std::to_string(size.height) + " px at " + std::to_string(request.settings.proof_dpi) +
          " dpi, too large for a PNG: choose a lower resolution"};
    }
    PreviewOptions preview;
    preview.mode = PreviewMode::Composite;
    preview.dpi = dpi;
    preview.output_profile = request.cmyk_profile;
    preview.total_ink_limit_percent = 300;
    preview.rich_black_cutoff_percent = 100;
    preview.render_switch = true;
    preview.simulate_overprint = true;
    preview.pixel_format = PixelFormat::Rgb;
    auto image = render_preview_image(page, preview);
    if (!image) {
      return export_outcome::Failed{"page " + std::to_string(number) + ": " +
                                    image.error().message()};
    }
    // Rendering counts as 80 percent of a page's step; encoding and writing fill the rest, which
    // appears when the next page begins or the job ends.
    set_fraction(progress, i, 0.8);
    auto png =
        cli::encode_proof_png(image->pixels, image->width, image->height, pixels_per_metre(dpi));
    if (!png) return export_outcome::Failed{path_error(target, png.error())};
    auto saved = platform::os::write_file_atomically(target, *png);
    if (!saved) {
      return export_outcome::Failed{path_error(target, std::strerror(saved.error().error_number))};
    }
    written.push_back(target);
  }
  progress.fraction.store(1000000, std::memory_order_relaxed);
  progress.current_page.store(std::max<std::uint64_t>(request.pages.size(), 1),
                              std::memory_order_relaxed);
  // An empty selection writes nothing, so the requested output stands in for the first file.
  return export_outcome::Saved{written.empty() ? request.output : written.front(),
                               export_saved_message(written), 0, 2};
}

}  // namespace tunsel::app::export_steps
