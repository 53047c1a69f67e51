// `tunsel-dev inspect FILE --page N --x X --y Y [--radius R] [--cmyk-profile FILE]`: lists
// the objects under a point of a page as the "tunsel.inspect/1" report.
#include <cstdlib>
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-cli/reports/inspect_report.h"
#include "tunsel-cli/tools/inspect_point.h"
#include "tunsel/inspect.h"

namespace tunsel::dev {
namespace {

// Parses the arguments, then records and prints in one pass. Options passed to the lambda fill x,
// y and radius by reference, so they are read only after parse_page_command returns.
int run(std::span<const std::string> argv) {
  // Kept optional so that a coordinate left out can be told from 0, which is a valid value.
  std::optional<double> x;
  std::optional<double> y;
  double radius = kDefaultInspectRadius;
  auto args =
      parse_page_command(argv,
                         [&](const std::string& option,
                             const std::string* next) -> std::expected<bool, cli::CliError> {
                           // The name is tested before `next`, so an unknown option in last place
                           // is reported as unknown and not as lacking a number.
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
                             // strtod stops at the first character it cannot use, so "0.5pt"
                             // leaves `end` after "0.5" and is refused. An empty string leaves
                             // `end` at its start, which is also its end, and so needs a test of
                             // its own.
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
  // Tested after the whole line is parsed, since the options may come in any order. With both
  // missing, --x is the one reported.
  if (!x) return fail_with(invalid_option("--x X is required"));
  if (!y) return fail_with(invalid_option("--y Y is required"));

  cli::CommonOptions options;
  // An empty path counts as no profile, leaving the default of CommonOptions in place.
  if (!args->cmyk_profile.empty()) options.cmyk_profile = args->cmyk_profile;
  auto report =
      cli::run_inspect_point(args->file, options, cli::InspectRequest{args->page, *x, *y, radius});
  if (!report) return fail_with(report.error());
  return print_json(cli::serialize_inspect_point_report(*report));
}

// Nothing here calls this object: its constructor does the work during static initialization. The
// unnamed namespace lets each command file use the names `run` and `registration` without a clash
// at link time.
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
