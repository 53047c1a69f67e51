// `tunsel-dev preview FILE --page N --dpi D --view composite|warnings|total-ink|NAME
// [--limit P] [--overlays rich-black,overprint,white-overprint] [--max-pixels N]
// [--cmyk-profile FILE] --out FILE.png`: renders the page preview into an RGB PNG and prints
// the "tunsel.preview/1" report.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "tunsel-cli/reports/preview_report.h"
#include "tunsel-cli/tools/png_encode.h"
#include "tunsel/limits.h"
#include "tunsel/preview.h"

namespace tunsel::dev {
namespace {

// The options that this command adds to those of parse_page_command. An empty `out` means missing,
// and an empty `limit` keeps the default in PreviewOptions.
struct ViewArgs {
  std::string view = "composite";
  std::string overlays;
  std::optional<double> limit;
  std::uint64_t max_pixels = limits::kMaxPreviewPixels;
  std::string out;
};

// The resolution that keeps the image within `budget` pixels: the requested one, or that × the
// square root of the budget over the pixel count, × 0.999, at least 1.
double budget_dpi(const RecordedPage& page, double dpi, std::uint64_t budget) {
  // The page's size in points fixes the pixel count at a given resolution, which is why the page
  // must be loaded first.
  const PixelSize size = page_pixel_size(page.width_pt, page.height_pt, dpi);
  const double pixels = double(size.width) * double(size.height);
  if (pixels <= double(budget)) return dpi;
  // Pixels grow with the square of the resolution, hence the root. At 600 dpi, 4,000,000 pixels
  // against a budget of 1,000,000 give 600 × 0.5 × 0.999 = 299.7. The factor leaves a little room
  // under the budget. The floor of 1 takes precedence, so a huge page can still exceed a tiny
  // budget.
  return std::max(1.0, dpi * std::sqrt(double(budget) / pixels) * 0.999);
}

// Translates the view, limit and overlays into `options`. It needs the recorded page because ink
// names are looked up among that page's colorants. On an error `options` may be partly filled, and
// run then gives up.
std::expected<void, cli::CliError> apply_view(const ViewArgs& v, const RecordedPage& page,
                                              PreviewOptions& options) {
  // The fixed names are compared first, so an ink that is itself called "warnings" can be reached
  // only as ink=warnings.
  if (v.view == "composite") {
    options.mode = PreviewMode::Composite;
  } else if (v.view == "warnings") {
    options.mode = PreviewMode::Composite;
    // The --overlays list further down only switches warnings on, so naming some of them with this
    // view takes none of the three away.
    options.warn_rich_black = options.warn_overprint = options.warn_white_overprint = true;
  } else if (v.view == "total-ink") {
    options.mode = PreviewMode::TotalInk;
  } else {
    // A plane is named by its colorant, also in the older form ink=NAME.
    const std::string name = v.view.starts_with("ink=") ? v.view.substr(4) : v.view;
    const auto index = page.colorants.find(name);
    if (!index) {
      return std::unexpected(invalid_option(
          "--view must be composite, warnings, total-ink or an ink of the page: " + v.view));
    }
    options.mode = PreviewMode::Plane;
    options.plane = *index;
  }
  if (v.limit) {
    // parse_finite accepts negative numbers, so the sign is checked here.
    if (*v.limit < 0) return std::unexpected(invalid_option("--limit must not be negative"));
    options.total_ink_limit_percent = *v.limit;
  }
  std::stringstream list(v.overlays);
  // An empty list yields no names, and empty pieces as in "overprint,,rich-black" are skipped.
  // Names must match exactly; a space after a comma makes the name unknown.
  for (std::string name; std::getline(list, name, ',');) {
    if (name == "rich-black") {
      options.warn_rich_black = true;
    } else if (name == "overprint") {
      options.warn_overprint = true;
    } else if (name == "white-overprint") {
      options.warn_white_overprint = true;
    } else if (!name.empty()) {
      return std::unexpected(
          invalid_option("--overlays takes rich-black, overprint and white-overprint: " + name));
    }
  }
  return {};
}

// Builds the report from what was actually rendered: the resolution comes from `options`, after
// any lowering, and the size from the image, not from the command line.
cli::PreviewReport preview_report(const PageCommandArgs& args, const ViewArgs& v,
                                  const RecordedPage& page, const PreviewOptions& options,
                                  const PreviewImage& image, const PreviewStats& stats) {
  cli::PreviewReport report;
  report.file = args.file;
  report.page = args.page;
  // For a single ink this is the colorant's own name, so ink=NAME is reported as NAME. A composite
  // with overlays is still reported as "composite".
  report.view = options.mode == PreviewMode::Plane              ? page.colorants[options.plane].name
                : v.view == "warnings" || v.view == "total-ink" ? v.view
                                                                : std::string("composite");
  report.dpi = options.dpi;
  report.width = image.width;
  report.height = image.height;
  report.out = v.out;
  for (const Colorant& c : page.colorants.colorants()) report.colorants.push_back(c.name);
  report.warnings = cli::warning_records(page.warnings);
  report.overprint = options.simulate_overprint;
  // The ink figures are filled only in this view; in others the report keeps its defaults.
  if (options.mode == PreviewMode::TotalInk) {
    // Both figures go out as fractions where 1.0 is 100 percent: a limit of 300 becomes 3.0, and a
    // measured 765 becomes 765 / 255 = 3.0.
    report.total_ink_limit = options.total_ink_limit_percent / 100.0;
    report.max_total_ink = stats.max_total_ink / 255.0;
    // The lower bound of 1 avoids dividing by zero when no pixels were counted.
    report.area_over_limit =
        double(stats.over_limit_pixels) / double(std::max<std::uint64_t>(stats.pixel_count, 1));
  }
  report.findings = cli::preview_findings(stats, options.total_ink_limit_percent,
                                          options.rich_black_cutoff_percent);
  return report;
}

// The order matters: arguments and the output path are checked before any loading, the page is
// recorded before the resolution and view are settled, and the report is printed only once the PNG
// is written.
int run(std::span<const std::string> argv) {
  ViewArgs v;
  auto args = parse_page_command(
      argv,
      [&](const std::string& option,
          const std::string* next) -> std::expected<bool, cli::CliError> {
        // Each option handled here takes a value, so this is checked before the name; an unknown
        // option with nothing after it is also reported as lacking a value.
        if (next == nullptr) return std::unexpected(invalid_option(option + " needs a value"));
        if (option == "--view") {
          v.view = *next;
        } else if (option == "--overlays") {
          v.overlays = *next;
        } else if (option == "--out") {
          v.out = *next;
        } else if (option == "--max-pixels") {
          const auto n = parse_finite(*next);
          // Up to 1e15 a double still holds whole numbers exactly, so the cast keeps the value.
          // The default of max_pixels is not a ceiling here: a larger number is accepted.
          if (!n || *n < 1 || std::floor(*n) != *n || *n > 1e15)
            return std::unexpected(invalid_option("--max-pixels needs a whole number from 1"));
          v.max_pixels = static_cast<std::uint64_t>(*n);
        } else if (option == "--limit") {
          v.limit = parse_finite(*next);
          if (!v.limit) return std::unexpected(invalid_option("--limit needs a percentage"));
        } else {
          return std::unexpected(
              invalid_option("unknown option: " + option, "run `tunsel-dev preview --help`"));
        }
        return true;
      });
  if (!args) return fail_with(args.error());
  if (v.out.empty()) return fail_with(invalid_option("--out FILE.png is required"));
  // Must come before the write, which replaces whatever bears the output name and would destroy
  // the input.
  if (platform::os::paths_refer_to_same_file(args->file, v.out)) {
    return fail_with(cli_error("same-file", "the output names the input: " + v.out));
  }

  auto profile = load_profile_option(args->cmyk_profile);
  if (!profile) return fail_with(profile.error());
  // The same profile goes into recording the page and, as output_profile, into rendering it.
  auto page = load_recorded_page(args->file, args->page, *profile);
  if (!page) return fail_with(page.error());

  PreviewOptions options;
  options.dpi = budget_dpi(*page, args->dpi, v.max_pixels);
  options.output_profile = *profile;
  // Three channels per pixel; the 3 given to encode_png below has to match this format.
  options.pixel_format = PixelFormat::Rgb;
  if (auto applied = apply_view(v, *page, options); !applied) return fail_with(applied.error());

  auto preview = render_page_preview(*page, options);
  if (!preview) {
    // A colour profile or colorant problem stems from what the user chose, so it is reported as
    // invalid-option; other errors count as failures of rendering.
    const auto& value = preview.error().value;
    const char* code = std::holds_alternative<CoreError::ColorProfile>(value) ? "invalid-option"
                       : std::holds_alternative<CoreError::ColorantMissing>(value)
                           ? "invalid-option"
                           : "render-failed";
    return fail_with(cli_error(code, preview.error().message()));
  }
  auto png = cli::encode_png(preview->first.pixels, preview->first.width, preview->first.height, 3);
  if (!png) return fail_with(cli_error("write-failed", "cannot encode the PNG: " + png.error()));
  // Written only after rendering and encoding have succeeded, so earlier failures leave an
  // existing output file as it was.
  auto written = platform::os::write_file_atomically(v.out, *png);
  if (!written) return fail_with(cli_error("write-failed", written.error().message));
  return print_json(cli::serialize_preview_report(
      preview_report(*args, v, *page, options, preview->first, preview->second)));
}

const CommandRegistration registration{Command{
    "preview", "render a page preview (composite, one ink, total ink, warnings) as PNG",
    "usage: tunsel-dev preview FILE --page N --dpi D\n"
    "                          --view composite|warnings|total-ink|NAME [--limit P]\n"
    "                          [--overlays rich-black,overprint,white-overprint]\n"
    "                          [--max-pixels N] [--cmyk-profile FILE] --out FILE.png\n\n"
    "Writes an RGB PNG (through a temporary that takes the name when complete) and prints\n"
    "the \"tunsel.preview/1\" report: the view, the resolution (lowered so that the image\n"
    "holds at most N pixels), the size, the colorants and warnings, the total-ink figures\n"
    "(total-ink view, --limit in percent, default 300) and the findings with their share of\n"
    "the image. The warnings view is the composite with all three overlays; a single ink is\n"
    "named by its colorant (or ink=NAME). --cmyk-profile also shows the composite through\n"
    "the profile.\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, page-range, invalid-option,\n"
    "same-file, write-failed, render-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
