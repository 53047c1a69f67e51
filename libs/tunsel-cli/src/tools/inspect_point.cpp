/*
 * Answers which objects of a PDF page lie at a given point. The page is recorded, not rendered,
 * and the recording is searched with a small square around the point, so objects, colorants, page
 * size and warnings come from one recording. The page number and radius are checked early; the
 * point can be tested only once the recording has given the page size. The tool entry gathers the
 * arguments into a request and serializes the report.
 */
#include "tunsel-cli/tools/inspect_point.h"

#include <cmath>

#include "platform/text/number_form.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel/inspect.h"

namespace tunsel::cli {

std::expected<InspectPointReport, CliError> run_inspect_point(const std::string& path,
                                                              const CommonOptions& options,
                                                              const InspectRequest& request) {
  auto document = open_pdf_for_tool(path);
  if (!document) return std::unexpected(document.error());
  if (auto page = check_page_number(request.page, document->page_count()); !page) {
    return std::unexpected(page.error());
  }
  // isfinite turns away infinity and NaN, the second test zero and negative values.
  if (!std::isfinite(request.radius) || !(request.radius > 0)) {
    return std::unexpected(CliError{"invalid-option", "the radius must be above 0 (points), not " +
                                                          message_number(request.radius)});
  }
  // Loaded only after the page number and radius have passed, so a wrong number is reported ahead
  // of a profile that cannot be loaded.
  auto record = load_icc_profile(options);
  if (!record) return std::unexpected(record.error());
  auto page = record_page_for_tool(path, *document, request.page, *record);
  if (!page) return std::unexpected(page.error());
  // Refers into page, which therefore has to outlive the filling of the report below.
  const RecordedPage& recorded = page->page;
  // Written as a negated conjunction so that NaN, which fails every comparison, is refused too.
  // The edges count as inside: on a page of 612 x 792 pt, x = 612 is accepted and x = 612.5 is
  // not.
  if (!(request.x >= 0 && request.x <= recorded.width_pt && request.y >= 0 &&
        request.y <= recorded.height_pt)) {
    return std::unexpected(CliError{
        "invalid-option",
        "the point " + message_number(request.x) + ", " + message_number(request.y) +
            " is outside the page (" + platform::text::fixed_decimal(recorded.width_pt, 1) + " x " +
            platform::text::fixed_decimal(recorded.height_pt, 1) + " pt)",
        "give X,Y in points from the top-left corner of the page"});
  }
  InspectPointReport report;
  report.file = path;
  report.page = request.page;
  report.x = request.x;
  report.y = request.y;
  report.radius = request.radius;
  report.width_pt = recorded.width_pt;
  report.height_pt = recorded.height_pt;
  for (const Colorant& colorant : recorded.colorants.colorants()) {
    report.colorants.push_back(colorant.name);
  }
  // The point goes in as the caller gave it, measured from the top-left corner, with no flip to
  // the bottom-left origin that PDF uses by default.
  for (const InspectObject& object :
       inspect_point_objects(recorded, request.x, request.y, request.radius)) {
    report.objects.push_back(object_json(object, recorded.colorants));
  }
  report.warnings = warning_records(recorded.warnings);
  return report;
}

namespace {

// The values are dereferenced without a test, so each row must either be required, as x and y are,
// or carry a default, as radius does. A row that loses both would break this function.
Json call_inspect_point(const ToolArguments& arguments) {
  InspectRequest request;
  request.page = *arguments.count("page");
  request.x = *arguments.number("x");
  request.y = *arguments.number("y");
  request.radius = *arguments.number("radius");
  return command_tool_result(
      run_inspect_point(*arguments.text("path"), arguments.common(), request),
      serialize_inspect_point_report);
}

// The places in shown_at run from 1 to 7 without a gap, starting with path, and differ from the
// order of the rows. The dpi and page range rows carry 0 instead.
constexpr ToolArgument kArguments[] = {
    shared_dpi(150, 0),
    shared_first_page(0),
    shared_last_page(0),
    shared_cmyk_profile(3),
    shared_rgb_profile(2),
    shared_page(4),
    {.name = "x",
     .kind = ArgumentKind::Number,
     .shown_at = 5,
     .type = "number",
     .description = "Points from the left edge of the page.",
     .required = true},
    {.name = "y",
     .kind = ArgumentKind::Number,
     .shown_at = 6,
     .type = "number",
     .description = "Points from the top edge of the page.",
     .required = true},
    number_row("radius", 7,
               "The half size of the tested square around the point, in points. A larger "
               "value finds thin lines more easily. Default: 0.25.",
               kDefaultInspectRadius),
    shared_path(1),
};

}  // namespace

// read_only holds because the run opens and records the document but writes no file.
constexpr ToolTable inspect_point_tool{
    .name = "inspect_point",
    .title = "Inspect objects at a point",
    .description =
        "Lists the objects of a page under a point (points from the top-left corner), the top "
        "object first: kind (fill, glyph, stroke, image, image-mask, shading, pattern, group), "
        "ink values, overprint, white overprint, opacity, blend mode, soft mask, line width, "
        "image size and effective resolution (ppi). Use it to find out why an area of "
        "render_preview looks as it does. Fast; renders nothing.",
    .read_only = true,
    .arguments = kArguments,
    .run = call_inspect_point};

}  // namespace tunsel::cli
