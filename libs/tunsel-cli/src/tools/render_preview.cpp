#include "tunsel-cli/tools/render_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/os/atomic_file.h"
#include "platform/text/number_form.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/inspect_point.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/png_encode.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel-cli/tools/tool_result.h"
#include "tunsel/preview.h"

namespace tunsel::cli {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Clamped in floating point first: a dpi of 1e300 is a valid request.
std::uint32_t clamp_pixels(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

std::string_view view_name(PreviewView view) {
  switch (view) {
    case PreviewView::TotalInk: return "total-ink";
    case PreviewView::Warnings: return "warnings";
    case PreviewView::Composite: break;
  }
  return "composite";
}

std::expected<void, CliError> check_request(const CommonOptions& options,
                                            const PreviewToolRequest& request) {
  if (auto limit = parse_total_ink_limit(options.limit); !limit) {
    return std::unexpected(limit.error());
  }
  if (!(request.rich_black_cutoff >= 0 && request.rich_black_cutoff <= 100)) {
    return std::unexpected(
        CliError{"invalid-option", "the rich black cut-off must be 0 to 100 (percent), not " +
                                       message_number(request.rich_black_cutoff)});
  }
  if (request.plane && request.view != PreviewView::Composite) {
    return std::unexpected(CliError{
        "invalid-option", "a plane has no " + std::string(view_name(request.view)) + " view",
        "give --plane or --view, not both"});
  }
  if (request.plane && !request.hide.empty()) {
    return std::unexpected(CliError{
        "invalid-option", "--hide works for the composite and total-ink views, not with --plane"});
  }
  return {};
}

// The region cut to the page, or the refusal naming the page size.
std::expected<PreviewRegion, CliError> clip_region(const PreviewRegion& region, double width_pt,
                                                   double height_pt) {
  const double x0 = std::max(region.x, 0.0);
  const double y0 = std::max(region.y, 0.0);
  const double x1 = std::min(region.x + region.width, width_pt);
  const double y1 = std::min(region.y + region.height, height_pt);
  if (x1 > x0 && y1 > y0) return PreviewRegion{x0, y0, x1 - x0, y1 - y0};
  return std::unexpected(
      CliError{"invalid-option",
               "the region is outside the page (" + platform::text::fixed_decimal(width_pt, 1) +
                   " x " + platform::text::fixed_decimal(height_pt, 1) + " pt)",
               "give x, y, width and height in points from the top-left corner"});
}

}  // namespace

std::expected<std::uint16_t, CliError> find_colorant_index(std::span<const std::string> names,
                                                           std::string_view name,
                                                           std::uint64_t page) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same_name(names[i], name)) return static_cast<std::uint16_t>(i);
  }
  std::string all;
  for (const std::string& each : names) all += (all.empty() ? "" : ", ") + each;
  return std::unexpected(
      CliError{"unknown-colorant",
               "page " + std::to_string(page) + " has no colorant named " + std::string(name),
               "the colorants are: " + all});
}

PixelRegion region_to_pixel_rect(const PreviewRegion& region, double dpi) {
  const double left = std::floor(region.x / 72 * dpi);
  const double top = std::floor(region.y / 72 * dpi);
  const double right = std::ceil((region.x + region.width) / 72 * dpi);
  const double bottom = std::ceil((region.y + region.height) / 72 * dpi);
  PixelRegion out;
  out.x = clamp_pixels(left);
  out.y = clamp_pixels(top);
  out.width = std::max<std::uint32_t>(clamp_pixels(right - left), 1);
  out.height = std::max<std::uint32_t>(clamp_pixels(bottom - top), 1);
  return out;
}

double budget_dpi(double width_pt, double height_pt, double dpi, std::uint64_t max_pixels) {
  const double estimate = (width_pt * dpi / 72) * (height_pt * dpi / 72);
  if (!(estimate > static_cast<double>(max_pixels))) return dpi;
  const double lowered = dpi * std::sqrt(static_cast<double>(max_pixels) / estimate) * 0.999;
  return lowered <= 1 || !std::isfinite(lowered) ? 1 : lowered;
}

std::expected<PreviewOutcome, CliError> run_render_preview(const std::string& path,
                                                           const std::optional<std::string>& out,
                                                           const CommonOptions& options,
                                                           const PreviewToolRequest& request) {
  // Writing the PNG over the PDF would destroy the input.
  if (out && paths_refer_to_same_file(*out, path)) {
    return std::unexpected(output_names_input_error());
  }
  auto document = open_pdf_for_tool(path);
  if (!document) return std::unexpected(document.error());
  if (auto page = check_page_number(request.page, document->page_count()); !page) {
    return std::unexpected(page.error());
  }
  if (auto checked = check_request(options, request); !checked) {
    return std::unexpected(checked.error());
  }
  auto record = load_icc_profile(options);
  if (!record) return std::unexpected(record.error());
  auto recorded = record_page_for_tool(path, *document, request.page, *record);
  if (!recorded) return std::unexpected(recorded.error());
  const RecordedPage& page = recorded->page;

  std::vector<std::string> names;
  for (const Colorant& colorant : page.colorants.colorants()) names.push_back(colorant.name);
  PreviewOptions preview;
  preview.mode =
      request.view == PreviewView::TotalInk ? PreviewMode::TotalInk : PreviewMode::Composite;
  if (request.plane) {
    auto index = find_colorant_index(names, *request.plane, request.page);
    if (!index) return std::unexpected(index.error());
    preview.mode = PreviewMode::Plane;
    preview.plane = *index;
  }
  std::vector<std::string> hidden;
  for (const std::string& name : request.hide) {
    auto index = find_colorant_index(names, name, request.page);
    if (!index) return std::unexpected(index.error());
    preview.hidden_inks.push_back(*index);
    hidden.push_back(names[*index]);
  }
  if (request.view == PreviewView::Warnings) {
    preview.warn_overprint = preview.warn_white_overprint = preview.warn_rich_black = true;
    preview.rich_black_cutoff_percent = request.rich_black_cutoff;
  }

  std::optional<PreviewRegion> region;
  if (request.region) {
    auto clipped = clip_region(*request.region, page.width_pt, page.height_pt);
    if (!clipped) return std::unexpected(clipped.error());
    region = *clipped;
  }
  const double width_pt = region ? region->width : page.width_pt;
  const double height_pt = region ? region->height : page.height_pt;
  preview.dpi = budget_dpi(width_pt, height_pt, options.dpi, request.max_pixels);
  if (region) preview.region = region_to_pixel_rect(*region, preview.dpi);
  preview.total_ink_limit_percent = options.limit;
  preview.output_profile = record->cmyk_profile;
  preview.render_switch = options.antialias;
  preview.simulate_overprint = options.simulate_overprint;
  preview.pixel_format = PixelFormat::Rgb;

  auto rendered = render_page_preview(page, preview);
  if (!rendered) {
    return std::unexpected(render_failed_error(path, request.page, rendered.error().message()));
  }
  const auto& [image, stats] = *rendered;
  auto png = encode_png(image.pixels, image.width, image.height, 3);
  if (!png) return std::unexpected(CliError{"failed", "PNG: " + png.error()});
  if (out) {
    // Through a temporary beside the target: a failed write leaves the old file whole.
    auto written = platform::os::write_file_atomically(*out, *png);
    if (!written) {
      return std::unexpected(
          tool_write_failed_io_error(*out, std::strerror(written.error().error_number)));
    }
  }

  PreviewReport report;
  report.file = path;
  report.page = request.page;
  report.view = request.plane ? names[preview.plane] : std::string(view_name(request.view));
  report.dpi = preview.dpi;
  report.width = image.width;
  report.height = image.height;
  report.out = out;
  if (region)
    report.region_pt = std::array<double, 4>{region->x, region->y, region->width, region->height};
  report.colorants = names;
  report.warnings = warning_records(page.warnings);
  report.overprint = options.simulate_overprint;
  report.hidden = std::move(hidden);
  if (preview.mode == PreviewMode::TotalInk) {
    report.total_ink_limit = options.limit / 100.0;
    report.max_total_ink = stats.max_total_ink / 255.0;
    report.area_over_limit = static_cast<double>(stats.over_limit_pixels) /
                             static_cast<double>(std::max<std::uint64_t>(stats.pixel_count, 1));
  }
  const double cutoff = request.view == PreviewView::Warnings ? request.rich_black_cutoff : 100;
  report.findings = preview_findings(stats, options.limit, cutoff);
  return PreviewOutcome{std::move(report), std::move(*png)};
}

std::expected<PreviewOutcome, CliError> call_render_preview_tool(const Json& arguments) {
  auto overprint = bool_argument(arguments, "overprint", true);
  if (!overprint) return std::unexpected(overprint.error());
  auto limit = number_argument(arguments, "limit");
  if (!limit) return std::unexpected(limit.error());
  auto options = render_range_arguments(arguments, 96);
  if (!options) return std::unexpected(options.error());
  options->simulate_overprint = *overprint;
  options->limit = limit->value_or(300);

  PreviewToolRequest request;
  auto page = positive_integer_argument(arguments, "page");
  if (!page) return std::unexpected(page.error());
  request.page = page->value_or(1);
  auto plane = string_argument(arguments, "plane");
  if (!plane) return std::unexpected(plane.error());
  request.plane = std::move(*plane);
  auto max_pixels = positive_integer_argument(arguments, "max_pixels");
  if (!max_pixels) return std::unexpected(max_pixels.error());
  request.max_pixels = max_pixels->value_or(2000000);

  if (const Json* region = argument_member(arguments, "region")) {
    const CliError refused = invalid_argument_error(
        "region", "an object with the numbers x, y, width and height (width and height above 0)");
    if (!region->is_object()) return std::unexpected(refused);
    double values[4] = {};
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
      auto number = number_argument(*region, keys[i]);
      if (!number || !*number) return std::unexpected(refused);
      values[i] = **number;
    }
    if (!(values[2] > 0 && values[3] > 0)) return std::unexpected(refused);
    request.region = PreviewRegion{values[0], values[1], values[2], values[3]};
  }

  auto view = string_argument(arguments, "view");
  if (!view) return std::unexpected(view.error());
  if (*view) {
    if (**view == "composite") {
      request.view = PreviewView::Composite;
    } else if (**view == "total-ink") {
      request.view = PreviewView::TotalInk;
    } else if (**view == "warnings") {
      request.view = PreviewView::Warnings;
    } else {
      return std::unexpected(invalid_argument_error("view", "composite, total-ink or warnings"));
    }
  }
  auto hide = string_list_argument(arguments);
  if (!hide) return std::unexpected(hide.error());
  request.hide = std::move(*hide);
  auto cutoff = number_argument(arguments, "rich_black_cutoff");
  if (!cutoff) return std::unexpected(cutoff.error());
  request.rich_black_cutoff = cutoff->value_or(100);
  auto out = path_argument(arguments, "out");
  if (!out) return std::unexpected(out.error());
  auto path = required_path_argument(arguments);
  if (!path) return std::unexpected(path.error());
  return run_render_preview(*path, *out, *options, request);
}

Json render_preview_arm(const Json& arguments) {
  auto outcome = call_render_preview_tool(arguments);
  if (!outcome) return tool_error_result(outcome.error());
  Json result = tool_result(serialize_preview_report(outcome->report), false);
  Json image = Json::object();
  image["type"] = "image";
  image["data"] = encode_base64(outcome->png);
  image["mimeType"] = "image/png";
  prepend_content_item(result, std::move(image));
  return result;
}

}  // namespace tunsel::cli
