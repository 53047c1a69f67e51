#include "tunsel-cli/tools/inspect_point.h"

#include <cmath>

#include "platform/text/number_form.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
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
  if (!std::isfinite(request.radius) || !(request.radius > 0)) {
    return std::unexpected(CliError{"invalid-option", "the radius must be above 0 (points), not " +
                                                          message_number(request.radius)});
  }
  auto record = load_icc_profile(options);
  if (!record) return std::unexpected(record.error());
  auto page = record_page_for_tool(path, *document, request.page, *record);
  if (!page) return std::unexpected(page.error());
  const RecordedPage& recorded = page->page;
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
  for (const InspectObject& object :
       inspect_point_objects(recorded, request.x, request.y, request.radius)) {
    report.objects.push_back(object_json(object, recorded.colorants));
  }
  report.warnings = warning_records(recorded.warnings);
  return report;
}

Json inspect_point_arm(const Json& arguments) {
  auto options = render_range_arguments(arguments, 150);
  if (!options) return tool_error_result(options.error());
  InspectRequest request;
  auto page = positive_integer_argument(arguments, "page");
  if (!page) return tool_error_result(page.error());
  request.page = page->value_or(1);
  auto x = required_number_argument(arguments, "x");
  if (!x) return tool_error_result(x.error());
  auto y = required_number_argument(arguments, "y");
  if (!y) return tool_error_result(y.error());
  auto radius = number_argument(arguments, "radius");
  if (!radius) return tool_error_result(radius.error());
  request.x = *x;
  request.y = *y;
  request.radius = radius->value_or(kDefaultInspectRadius);
  auto path = path_argument(arguments, "path");
  if (!path) return tool_error_result(path.error());
  if (!*path) return tool_error_result(missing_argument_error("path"));
  return command_tool_result(run_inspect_point(**path, *options, request),
                             serialize_inspect_point_report);
}

}  // namespace tunsel::cli
