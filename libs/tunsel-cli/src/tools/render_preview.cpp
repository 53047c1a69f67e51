/*
 * Draws one PDF page as an RGB PNG, writes it to a file if asked, and returns the image together
 * with a report. call_render_preview turns tool arguments into a request, and run_render_preview
 * records the page, resolves colorant names, fits the resolution to the pixel budget, renders and
 * encodes. The first failure ends the run, and the file is written only after encoding has
 * succeeded. The list of colorant names taken from the page ties the steps together: the plane,
 * the hidden inks and the report all index into it.
 */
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
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_result.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel/preview.h"

namespace tunsel::cli {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignores case for ASCII letters only, so "black" matches "Black"; other bytes, such as those of
// accented letters in UTF-8, must be identical.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Clamped in floating point first: a dpi of 1e300 is a valid request.
std::uint32_t clamp_pixels(double value) {
  // Written as a negated comparison so that NaN gives 0 along with zero and negative values.
  // Converting NaN or a value beyond the range of the integer type would be undefined behavior.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

std::string_view view_name(PreviewView view) {
  switch (view) {
    case PreviewView::TotalInk: return "total-ink";
    case PreviewView::Warnings: return "warnings";
    // Composite leaves the switch and shares the final return, which also gives the function a
    // result for a value outside the enumeration.
    case PreviewView::Composite: break;
  }
  return "composite";
}

// Checks what can be judged without the page contents. The limit is parsed only to validate it;
// later steps read options.limit directly.
std::expected<void, CliError> check_request(const CommonOptions& options,
                                            const PreviewToolRequest& request) {
  if (auto limit = parse_total_ink_limit(options.limit); !limit) {
    return std::unexpected(limit.error());
  }
  // The negated form also refuses NaN, which fails both comparisons. The ends 0 and 100 are
  // accepted.
  if (!(request.rich_black_cutoff >= 0 && request.rich_black_cutoff <= 100)) {
    return std::unexpected(
        CliError{"invalid-option", "the rich black cut-off must be 0 to 100 (percent), not " +
                                       message_number(request.rich_black_cutoff)});
  }
  // A plane shows one ink, so views that sum or mark several inks cannot be combined with it.
  // run_render_preview relies on this when it lets a plane replace the mode.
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
  // Moves the edges, not the size: x = -10 with width 50 runs from 0 to 40, so the result has x 0
  // and width 40. Touching the page edge is not enough, since the strict comparison below needs a
  // positive area, and it refuses NaN too.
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

// Returns the position of the first matching name. That position serves as the colorant index, so
// names must be in the page's own colorant order. On failure the error lists the available names
// to help the caller correct the request.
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
  // Rounds outward so that partly covered pixels at the edges are kept. At 96 dpi, x = 10 and
  // width 10 run from 13.33 to 26.67 pixels, which gives x 13 and width 14. Each size is at least
  // one pixel, so a tiny region still yields an image.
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

// Returns the requested dpi if the image fits the budget, else a lower one. Pixel count grows with
// the square of the dpi, hence the square root: 720 by 720 points at 300 dpi is 9,000,000 pixels,
// and a budget of 1,000,000 gives 300 / 3 * 0.999 = 99.9 dpi. The factor leaves some room for
// sizes rounded up to whole pixels.
double budget_dpi(double width_pt, double height_pt, double dpi, std::uint64_t max_pixels) {
  const double estimate = (width_pt * dpi / 72) * (height_pt * dpi / 72);
  if (!(estimate > static_cast<double>(max_pixels))) return dpi;
  const double lowered = dpi * std::sqrt(static_cast<double>(max_pixels) / estimate) * 0.999;
  // An enormous dpi makes the estimate infinite and the root 0, so the result falls to the floor
  // of 1 dpi.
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
  // The page number is checked against the document before it is used to record the page.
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

  // Names keep the order of the page's colorants, so a position in this list is the index the
  // renderer expects.
  std::vector<std::string> names;
  for (const Colorant& colorant : page.colorants.colorants()) names.push_back(colorant.name);
  PreviewOptions preview;
  preview.mode =
      request.view == PreviewView::TotalInk ? PreviewMode::TotalInk : PreviewMode::Composite;
  if (request.plane) {
    auto index = find_colorant_index(names, *request.plane, request.page);
    if (!index) return std::unexpected(index.error());
    // Replaces the mode set above. check_request has already refused a plane with another view, so
    // no total-ink choice is lost.
    preview.mode = PreviewMode::Plane;
    preview.plane = *index;
  }
  std::vector<std::string> hidden;
  for (const std::string& name : request.hide) {
    auto index = find_colorant_index(names, name, request.page);
    if (!index) return std::unexpected(index.error());
    preview.hidden_inks.push_back(*index);
    // Stores the page's own spelling, not the caller's. A name given twice is entered twice in
    // both lists.
    hidden.push_back(names[*index]);
  }
  // Warnings are marks on top of the composite, so the mode stays Composite and only the flags
  // change.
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
  // The budget applies to the part shown, so a small region can keep a high dpi where the whole
  // page could not. The pixel rectangle must be computed after this, with the lowered dpi, or it
  // would cover the wrong part of the page.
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
  // The 3 channels belong to PixelFormat::Rgb set above; changing one without the other would make
  // the encoder misread the rows.
  auto png = encode_png(image.pixels, image.width, image.height, 3);
  if (!png) return std::unexpected(CliError{"failed", "PNG: " + png.error()});
  if (out) {
    // Through a temporary beside the target: a failed write leaves the old file whole.
    auto written = platform::os::write_file_atomically(*out, *png);
    // A failed write ends the call with an error, so the caller gets no image either, and a report
    // that names an output file means the file was written.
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
    // Brings both values to fractions where 1.0 is 100 percent: a limit of 300 becomes 3.0, and so
    // does a max_total_ink of 765 divided by 255.
    report.total_ink_limit = options.limit / 100.0;
    report.max_total_ink = stats.max_total_ink / 255.0;
    // The divisor is at least 1, so an image with no counted pixels gives 0 and not NaN.
    report.area_over_limit = static_cast<double>(stats.over_limit_pixels) /
                             static_cast<double>(std::max<std::uint64_t>(stats.pixel_count, 1));
  }
  // Outside the warnings view the caller's cut-off was not given to the renderer, so the findings
  // use 100 in its place.
  const double cutoff = request.view == PreviewView::Warnings ? request.rich_black_cutoff : 100;
  report.findings = preview_findings(stats, options.limit, cutoff);
  return PreviewOutcome{std::move(report), std::move(*png)};
}

namespace {

// The same strings are compared in call_render_preview and returned by view_name; a new view has
// to be added in all three places.
constexpr TextChoice kViews[] = {
    {"composite", "composite"}, {"total-ink", "total-ink"}, {"warnings", "warnings"}};

// Values such as limit and max_pixels are dereferenced without a test, so they must be present by
// now; their rows in kArguments carry 300 and 2000000. Optional ones such as plane and out are
// passed on as they are.
Json call_render_preview(const ToolArguments& arguments) {
  CommonOptions options = arguments.common();
  options.simulate_overprint = arguments.flag("overprint");
  options.limit = *arguments.number("limit");
  PreviewToolRequest request;
  request.page = *arguments.count("page");
  request.plane = arguments.text("plane");
  request.max_pixels = *arguments.count("max_pixels");
  if (const auto region = arguments.region("region"))
    request.region = PreviewRegion{(*region)[0], (*region)[1], (*region)[2], (*region)[3]};
  // Only the two other views are assigned. With no view, or with "composite", the request keeps
  // the view it was created with.
  if (const auto view = arguments.text("view")) {
    if (*view == "total-ink") request.view = PreviewView::TotalInk;
    if (*view == "warnings") request.view = PreviewView::Warnings;
  }
  request.hide = arguments.texts("hide").value_or(std::vector<std::string>{});
  request.rich_black_cutoff = *arguments.number("rich_black_cutoff");
  auto outcome =
      run_render_preview(*arguments.text("path"), arguments.text("out"), options, request);
  if (!outcome) return tool_error_result(outcome.error());
  Json result = tool_result(serialize_preview_report(outcome->report), false);
  Json image = Json::object();
  image["type"] = "image";
  image["data"] = encode_base64(outcome->png);
  image["mimeType"] = "image/png";
  // The image goes before the report in the content list, as base64 text, since JSON cannot hold
  // raw bytes.
  prepend_content_item(result, std::move(image));
  return result;
}

constexpr ToolArgument kArguments[] = {
    shared_overprint(12),
    number_row("limit", 11,
               "The total ink limit in percent; the total-ink view marks ink above it. "
               "Default: 300.",
               300),
    shared_dpi(96, 4),
    shared_first_page(0),
    shared_last_page(0),
    shared_cmyk_profile(3),
    shared_rgb_profile(2),
    shared_page(5),
    text_row("plane", 6,
             "Show one colorant (for example Black, or a spot color name from pdf_info) "
             "as a grayscale film: white = no ink, black = full ink. Default: the "
             "simulated print."),
    count_row("max_pixels", 7,
              "Lower the resolution so that the image has at most this many pixels. "
              "Default: 2000000.",
              2000000),
    {.name = "region",
     .kind = ArgumentKind::Region,
     .shown_at = 8,
     .type = "object",
     .description = "Show only this part of the page, in points from the top-left corner "
                    "(pdf_info gives the page size). With a higher dpi, this shows a detail such "
                    "as small text or a hairline."},
    {.name = "view",
     .kind = ArgumentKind::Choice,
     .shown_at = 10,
     .type = "string",
     .description =
         "composite: the simulated print (default). total-ink: the sum of all inks as gray "
         "(white = none, black = the limit), red where it is above `limit`. warnings: the print "
         "with color warnings: overprint (blue), white objects with overprint that do not print "
         "(magenta), rich black (green). The report gives the findings with their area.",
     .keywords = kShowEnum,
     .choices = kViews,
     .expected = "composite, total-ink or warnings"},
    {.name = "hide",
     .kind = ArgumentKind::TextList,
     .shown_at = 13,
     .type = "array",
     .description = "Colorants (by name) that the composite and total-ink views leave out, for "
                    "example a cut contour or white ink. Default: none.",
     .keywords = kShowItems,
     .items_type = "string"},
    number_row("rich_black_cutoff", 14,
               "warnings view: the least black ink of rich black, in percent. Default: 100.", 100),
    shared_out(9, "Also write the PNG to this file. Default: no file."),
    shared_path(1),
};

}  // namespace

// Title and description repeat those in catalogue::render_preview_tool, so a change of wording
// belongs in both.
constexpr ToolTable render_preview_tool{
    .name = "render_preview",
    .title = "Preview a page",
    .description =
        "Returns a PNG image of one page as it would print (all inks combined, spot colors "
        "through their CMYK equivalents), or of one ink plane. Use a plane view to check spot "
        "colors such as white ink, varnish or cut contours, which do not show in the composite. "
        "view total-ink shows where the ink is too heavy (red above limit); view warnings marks "
        "overprint, white overprint and rich black. With overprint false, the page shows as in a "
        "viewer without overprint preview.",
    .read_only = true,
    .arguments = kArguments,
    .run = call_render_preview};

}  // namespace tunsel::cli
