// `tunsel-dev inspect FILE --page N --x X --y Y [--radius R] [--cmyk-profile FILE]`: lists
// the objects under a point of a page as the "tunsel.inspect/1" report.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "page_range.h"
#include "platform/json/writer.h"
#include "tunsel-cli/reports/inspect_report.h"
#include "tunsel/inspect.h"

namespace tunsel::dev {
namespace {

std::string one_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

int run(std::span<const std::string> argv) {
  std::optional<double> x;
  std::optional<double> y;
  double radius = kDefaultInspectRadius;
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           if (option != "--x" && option != "--y" && option != "--radius") {
                             return std::unexpected(invalid_option(
                                 "unknown option: " + option, "run `tunsel-dev inspect --help`"));
                           }
                           if (next == nullptr)
                             return std::unexpected(invalid_option(option + " needs a number"));
                           if (option == "--radius") {
                             // Any number is taken here; one that is not above 0 is refused after
                             // the page check.
                             char* end = nullptr;
                             radius = std::strtod(next->c_str(), &end);
                             if (next->empty() || end != next->c_str() + next->size()) {
                               return std::unexpected(invalid_option("--radius needs a number"));
                             }
                             return true;
                           }
                           const std::optional<double> value = parse_finite(*next);
                           if (!value)
                             return std::unexpected(invalid_option(option + " needs a number"));
                           (option == "--x" ? x : y) = *value;
                           return true;
                         });
  if (!args) return fail_with(args.error());
  if (!x) return fail_with(invalid_option("--x X is required"));
  if (!y) return fail_with(invalid_option("--y Y is required"));

  auto document = open_pdf_file(args->file);
  if (!document) return fail_with(document.error());
  const std::size_t count = document->page_count();
  if (args->page == 0 || args->page > count) {
    return fail_with(cli_error("page-range", "page " + std::to_string(args->page) +
                                                 " does not exist (the file has " +
                                                 std::to_string(count) + " pages)"));
  }
  if (!std::isfinite(radius) || !(radius > 0)) {
    return fail_with(invalid_option("the radius must be above 0 (points), not " +
                                    platform::json::format_double(radius)));
  }
  auto profile = load_profile_option(args->cmyk_profile);
  if (!profile) return fail_with(profile.error());
  RecordOptions record_options;
  record_options.cmyk_profile = *profile;
  auto page = record_timed_page(*document, args->page, record_options);
  if (!page) return fail_with(page.error());
  const RecordedPage& recorded = page->page;
  if (!(*x >= 0 && *x <= recorded.width_pt && *y >= 0 && *y <= recorded.height_pt)) {
    return fail_with(invalid_option("the point " + platform::json::format_double(*x) + ", " +
                                        platform::json::format_double(*y) +
                                        " is outside the page (" + one_decimal(recorded.width_pt) +
                                        " x " + one_decimal(recorded.height_pt) + " pt)",
                                    "give X,Y in points from the top-left corner of the page"));
  }

  cli::InspectPointReport report;
  report.file = args->file;
  report.page = args->page;
  report.x = *x;
  report.y = *y;
  report.radius = radius;
  report.width_pt = recorded.width_pt;
  report.height_pt = recorded.height_pt;
  for (const Colorant& c : recorded.colorants.colorants()) report.colorants.push_back(c.name);
  for (const InspectObject& object : inspect_point_objects(recorded, *x, *y, radius)) {
    report.objects.push_back(cli::object_json(object, recorded.colorants));
  }
  report.warnings = cli::warning_records(recorded.warnings);
  return print_json(cli::serialize_inspect_point_report(report));
}

const CommandRegistration registration{Command{
    "inspect", "list the objects under a point of a page",
    "usage: tunsel-dev inspect FILE --page N --x X --y Y [--radius R] [--cmyk-profile FILE]\n\n"
    "Records the page and prints the \"tunsel.inspect/1\" report: every object whose painted\n"
    "area meets the square of half-side R points (0.25 by default) around (X, Y), in points\n"
    "from the top-left corner of the page, topmost first and a group before its children,\n"
    "with its kind, box, inks at the point, overprint, transparency, stroke width, image\n"
    "resolution and group flags.\n"
    "Errors: file-not-found, read-failed, invalid-pdf, encrypted, page-range, invalid-option\n"
    "(a radius not above 0, a point off the page).\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
