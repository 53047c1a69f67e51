// tunsel-dev impose-preview REQUEST.json [--pages N]: the layout report of an imposition
// request for N source pages, computed without any source file.
#include <charconv>

#include "cmd_impose_input.h"
#include "command.h"
#include "output.h"
#include "tunsel-cli/reports/impose_report.h"
#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::dev {
namespace {

constexpr std::string_view kUsage =
    "usage: tunsel-dev impose-preview REQUEST.json [--pages N]\n"
    "\n"
    "Reads the imposition request, builds the job and prints its layout report for N source\n"
    "pages (default 1), or the error record with the imposition error code.\n";

// Collects the path and the page count, then reads, lays out and prints. Each stage returns its
// own error record at once, so a report is printed only when the stages before it succeeded.
int run(std::span<const std::string> args) {
  std::optional<std::string> path;
  std::uint64_t pages = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pages") {
      if (i + 1 >= args.size()) return fail_with(invalid_option("--pages needs a page count"));
      const std::string& text = args[++i];
      // The number must fill the whole text: "12x" parses as 12 but stops at the x and is refused.
      // For an unsigned target from_chars takes no sign, so "-1" and "+1" fail, as do an empty
      // text and a value beyond 64 bits. "0" is accepted.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pages);
      if (ec != std::errc() || end != text.data() + text.size()) {
        return fail_with(invalid_option("--pages needs a whole number of 0 or more: " + text));
      }
    } else if (args[i].starts_with("--")) {
      // Two dashes make an option; a name such as -job.json falls through and is taken as the
      // request path.
      return fail_with(invalid_option("unknown option: " + args[i]));
    } else if (path) {
      return fail_with(invalid_option("only one request file may be given"));
    } else {
      path = args[i];
    }
  }
  // Checked once the loop is done, since --pages may stand before or after the file.
  if (!path) return fail_with(invalid_option("missing REQUEST.json", std::string(kUsage)));

  auto request = read_whole_file(*path);
  if (!request) return fail_with(request.error());

  auto layout = pdf::impose::preview_imposition(*request, pages);
  // The code and message of the imposition engine are passed on unchanged, so callers see its own
  // error code.
  if (!layout) return fail_with(cli_error(layout.error().code, layout.error().message));
  return print_json(cli::serialize_impose_layout(*layout));
}

const CommandRegistration registration{Command{
    "impose-preview", "layout report of an imposition request without a source", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
