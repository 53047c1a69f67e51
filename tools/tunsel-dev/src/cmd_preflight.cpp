// `tunsel-dev preflight FILE [--profile NAME] [--first-page A] [--last-page B]
// [--cmyk-profile F]`: the preflight report of the pages A..B against a print profile.
#include <cmath>
#include <optional>
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-cli/reports/preflight_report.h"
#include "tunsel-cli/tools/preflight.h"

namespace tunsel::dev {
namespace {

// The command line after parse. A page bound left empty stays empty on its way to run_preflight,
// and an empty cmyk_profile means that none was given.
struct PreflightArgs {
  std::string file;
  std::string profile = "offset";
  std::optional<std::uint64_t> first_page;
  std::optional<std::uint64_t> last_page;
  std::string cmyk_profile;
};

// Reads the value of --first-page or --last-page; `option` serves only the error text.
std::expected<std::uint64_t, cli::CliError> page_number(const std::string& option,
                                                        const std::string& text) {
  const std::optional<double> number = parse_finite(text);
  // The number arrives as a double, so 2.5 is refused because its floor is 2. The upper bound
  // keeps the value where a double holds whole numbers exactly, so the cast below neither rounds
  // nor overflows.
  if (!number || *number < 1 || *number > 1e12 || std::floor(*number) != *number) {
    return std::unexpected(invalid_option(option + " needs a page number from 1: " + text));
  }
  return static_cast<std::uint64_t>(*number);
}

// Options and FILE may come in any order, and a repeated option keeps its last value. The two page
// bounds are not compared with each other here.
std::expected<PreflightArgs, cli::CliError> parse(std::span<const std::string> argv) {
  PreflightArgs args;
  bool have_file = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--profile" || a == "--first-page" || a == "--last-page" || a == "--cmyk-profile") {
      if (i + 1 >= argv.size()) return std::unexpected(invalid_option(a + " needs a value"));
      // Steps i onto the value, so the loop's own increment then passes it and a value is not read
      // as FILE. `a` still refers to the option, since it is bound to the element and not to i.
      const std::string& value = argv[++i];
      if (a == "--profile") {
        args.profile = value;
      } else if (a == "--cmyk-profile") {
        args.cmyk_profile = value;
      } else {
        auto n = page_number(a, value);
        if (!n) return std::unexpected(n.error());
        (a == "--first-page" ? args.first_page : args.last_page) = *n;
      }
    } else if (a.starts_with("--")) {
      return std::unexpected(
          invalid_option("unknown option: " + a, "run `tunsel-dev preflight --help`"));
    } else if (!have_file) {
      args.file = a;
      have_file = true;
    } else {
      return std::unexpected(invalid_option("only one FILE is taken: " + a));
    }
  }
  // `have_file` and not an empty `file` decides this, so an empty argument counts as a FILE that
  // was given.
  if (!have_file) return std::unexpected(invalid_option("FILE is required"));
  return args;
}

int run(std::span<const std::string> argv) {
  auto args = parse(argv);
  if (!args) return fail_with(args.error());
  cli::CommonOptions options;
  options.first_page = args->first_page;
  options.last_page = args->last_page;
  // The option is set only for a real path; an empty string would otherwise look like a chosen
  // profile.
  if (!args->cmyk_profile.empty()) options.cmyk_profile = args->cmyk_profile;
  // The profile name is passed on unchecked, so an unknown one comes back as an error of the
  // report.
  auto report = cli::run_preflight(args->file, options, args->profile);
  if (!report) return fail_with(report.error());
  return print_json(cli::serialize_preflight_report(*report));
}

const CommandRegistration registration{Command{
    "preflight", "check pages against a print profile (tunsel.preflight/1)",
    "usage: tunsel-dev preflight FILE [--profile NAME] [--first-page A] [--last-page B]\n"
    "                            [--cmyk-profile F]\n\n"
    "Prints the report \"tunsel.preflight/1\": the profile (offset, digital or large-format;\n"
    "offset when not given, letters in any case), the checked range, passed, counts, codes,\n"
    "the sorted findings, the total ink of each page, at_risk and next_steps. Without a range\n"
    "every page is checked; --first-page alone runs to the last page, --last-page alone from\n"
    "the first.\n"
    "Errors: invalid-option (an unknown profile, before the file is opened), file-not-found,\n"
    "read-failed, invalid-pdf, encrypted, page-range (a range past the file or an empty one),\n"
    "preflight-failed (a page that cannot be recorded).\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
