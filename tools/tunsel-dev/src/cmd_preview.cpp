// `tunsel-dev preview FILE --page N --dpi D --view composite|ink=NAME|total-ink [--limit P]
// [--overlays rich-black,overprint,white-overprint] [--cmyk-profile FILE] --out FILE.png`:
// renders the page preview into an RGB PNG and prints the preview statistics.
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/os/atomic_file.h"
#include "platform/os/same_file.h"
#include "png_output.h"
#include "tunsel/preview.h"

namespace tunsel::dev {
namespace {

struct ViewArgs {
  std::string view = "composite";
  std::string overlays;
  std::optional<double> limit;
  std::string out;
};

std::expected<void, cli::CliError> apply_view(const ViewArgs& v, const RecordedPage& page,
                                              PreviewOptions& options) {
  if (v.view == "composite") {
    options.mode = PreviewMode::Composite;
  } else if (v.view == "total-ink") {
    options.mode = PreviewMode::TotalInk;
  } else if (v.view.starts_with("ink=")) {
    const auto index = page.colorants.find(v.view.substr(4));
    if (!index) {
      return std::unexpected(
          cli_error("invalid-option", "the page has no ink named " + v.view.substr(4)));
    }
    options.mode = PreviewMode::Plane;
    options.plane = *index;
  } else {
    return std::unexpected(
        invalid_option("--view must be composite, ink=NAME or total-ink: " + v.view));
  }
  if (v.limit) {
    if (*v.limit < 0) return std::unexpected(invalid_option("--limit must not be negative"));
    options.total_ink_limit_percent = *v.limit;
  }
  std::stringstream list(v.overlays);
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

platform::json::Json stats_json(const PreviewImage& image, const PreviewStats& stats) {
  platform::json::Json out = platform::json::Json::object();
  out["width_px"] = image.width;
  out["height_px"] = image.height;
  out["pixel_count"] = stats.pixel_count;
  out["over_limit_pixels"] = stats.over_limit_pixels;
  out["overprint_pixels"] = stats.overprint_pixels;
  out["white_overprint_pixels"] = stats.white_overprint_pixels;
  out["rich_black_pixels"] = stats.rich_black_pixels;
  out["max_total_ink"] = stats.max_total_ink;
  return out;
}

int run(std::span<const std::string> argv) {
  ViewArgs v;
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           if (next == nullptr)
                             return std::unexpected(invalid_option(option + " needs a value"));
                           if (option == "--view") {
                             v.view = *next;
                           } else if (option == "--overlays") {
                             v.overlays = *next;
                           } else if (option == "--out") {
                             v.out = *next;
                           } else if (option == "--limit") {
                             v.limit = parse_finite(*next);
                             if (!v.limit)
                               return std::unexpected(invalid_option("--limit needs a percentage"));
                           } else {
                             return std::unexpected(invalid_option(
                                 "unknown option: " + option, "run `tunsel-dev preview --help`"));
                           }
                           return true;
                         });
  if (!args) return fail_with(args.error());
  if (v.out.empty()) return fail_with(invalid_option("--out FILE.png is required"));
  if (platform::os::names_same_file(args->file, v.out)) {
    return fail_with(cli_error("same-file", "the output names the input: " + v.out));
  }

  auto profile = load_profile_option(args->cmyk_profile);
  if (!profile) return fail_with(profile.error());
  auto page = load_recorded_page(args->file, args->page, *profile);
  if (!page) return fail_with(page.error());

  PreviewOptions options;
  options.dpi = args->dpi;
  options.output_profile = *profile;
  options.pixel_format = PixelFormat::Rgb;
  if (auto applied = apply_view(v, *page, options); !applied) return fail_with(applied.error());

  auto preview = render_page_preview(*page, options);
  if (!preview) {
    const auto& value = preview.error().value;
    const char* code = std::holds_alternative<CoreError::ColorProfile>(value) ? "invalid-option"
                       : std::holds_alternative<CoreError::ColorantMissing>(value)
                           ? "invalid-option"
                           : "render-failed";
    return fail_with(cli_error(code, preview.error().message()));
  }
  auto png = encode_png(preview->first.pixels, preview->first.width, preview->first.height, 3);
  if (!png) return fail_with(cli_error("write-failed", "cannot encode the PNG: " + png.error()));
  auto written = platform::os::write_file_atomically(v.out, *png);
  if (!written) return fail_with(cli_error("write-failed", written.error().message));
  return print_json(stats_json(preview->first, preview->second));
}

const CommandRegistration registration{Command{
    "preview", "render a page preview (composite, one ink, total ink, warnings) as PNG",
    "usage: tunsel-dev preview FILE --page N --dpi D --view composite|ink=NAME|total-ink\n"
    "                          [--limit P] [--overlays rich-black,overprint,white-overprint]\n"
    "                          [--cmyk-profile FILE] --out FILE.png\n\n"
    "Writes an RGB PNG (through a temporary that takes the name when complete) and prints\n"
    "the preview statistics: size, pixel count, pixels over the total-ink limit (total-ink\n"
    "view, --limit in percent, default 300), overlay pixel counts and the largest total ink\n"
    "(8-bit units, 255 = 100 %). --cmyk-profile also shows the composite through the profile.\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, page-range, invalid-option,\n"
    "same-file, write-failed, render-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
