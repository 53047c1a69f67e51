// `tunsel-dev preflight FILE [--profile NAME] [--first-page A] [--last-page B]
// [--cmyk-profile F]`: the preflight report of the pages A..B against a print profile.
#include <cmath>
#include <optional>
#include <string>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-cli/reports/preflight_report.h"
#include "tunsel/preflight/runner.h"

namespace tunsel::dev {
namespace {

struct PreflightArgs {
  std::string file;
  std::string profile = "offset";
  std::optional<std::uint64_t> first_page;
  std::optional<std::uint64_t> last_page;
  std::string cmyk_profile;
};

std::expected<std::uint64_t, cli::CliError> page_number(const std::string& option,
                                                        const std::string& text) {
  const std::optional<double> number = parse_finite(text);
  if (!number || *number < 1 || *number > 1e12 || std::floor(*number) != *number) {
    return std::unexpected(invalid_option(option + " needs a page number from 1: " + text));
  }
  return static_cast<std::uint64_t>(*number);
}

std::expected<PreflightArgs, cli::CliError> parse(std::span<const std::string> argv) {
  PreflightArgs args;
  bool have_file = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--profile" || a == "--first-page" || a == "--last-page" || a == "--cmyk-profile") {
      if (i + 1 >= argv.size()) return std::unexpected(invalid_option(a + " needs a value"));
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
  if (!have_file) return std::unexpected(invalid_option("FILE is required"));
  return args;
}

int run(std::span<const std::string> argv) {
  auto args = parse(argv);
  if (!args) return fail_with(args.error());
  const preflight::Profile* profile = preflight::find_print_profile(args->profile);
  if (profile == nullptr) {
    return fail_with(invalid_option("unknown print profile: " + args->profile,
                                    "Use offset, digital or large-format."));
  }
  auto cmyk = load_profile_option(args->cmyk_profile);
  if (!cmyk) return fail_with(cmyk.error());
  auto document = open_pdf_file(args->file);
  if (!document) return fail_with(document.error());

  preflight::PreflightOptions options;
  options.profile = *profile;
  options.record.cmyk_profile = *cmyk;
  if (args->first_page || args->last_page) {
    const std::uint64_t first = args->first_page.value_or(1);
    const std::uint64_t last = args->last_page.value_or(document->page_count());
    options.pages = std::pair<std::uint64_t, std::uint64_t>{first - 1, last};
  }
  auto result = preflight::run_preflight_checks(*document, options);
  if (!result) {
    const bool range = std::holds_alternative<CoreError::PageMissing>(result.error().value);
    return fail_with(
        cli_error(range ? "page-range" : "preflight-failed", result.error().message()));
  }
  return print_json(
      cli::serialize_preflight_report(cli::make_preflight_report(args->file, std::move(*result))));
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
