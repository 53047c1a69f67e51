// tunsel-dev grommets IN.pdf REQUEST.json (--out OUT.pdf | --dry-run) [--order WxH]: the whole
// marking of a banner, from the request file to the marked file beside its destination, with the
// grommets report.
#include <filesystem>
#include <numeric>

#include "cmd_grommet_input.h"
#include "command.h"
#include "output.h"
#include "platform/os/same_file.h"
#include "tunsel-cli/reports/grommets_report.h"
#include "tunsel-grommet/grommet_output.h"
#include "tunsel-grommet/grommet_planning.h"
#include "tunsel-grommet/marks_session.h"

namespace tunsel::dev {
namespace {

using namespace tunsel::grommet;

constexpr std::string_view kUsage =
    "usage: tunsel-dev grommets IN.pdf REQUEST.json (--out OUT.pdf | --dry-run) [--order WxH]\n"
    "\n"
    "Plans the grommet marks of IN for the request, appends them to the unchanged bytes of IN\n"
    "as one incremental update, reads the result back and, unless --dry-run, writes it to OUT\n"
    "through a temporary file beside it (an existing OUT is replaced; OUT naming IN is\n"
    "refused). Prints the tunsel.grommets/1 report; errors are the error record.\n";

struct Options {
  std::string input;
  std::string request;
  std::optional<std::string> out;
  bool dry_run = false;
  std::optional<SizeMm> order;
};

std::string default_output(const std::string& input) {
  const std::filesystem::path path(input);
  const std::string extension = path.has_extension() ? path.extension().string() : ".pdf";
  return (path.parent_path() / (path.stem().string() + "-grommets" + extension)).string();
}

std::expected<Options, cli::CliError> parse_options(std::span<const std::string> args) {
  Options options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      options.out = args[++i];
    } else if (args[i] == "--dry-run") {
      options.dry_run = true;
    } else if (args[i] == "--order" && i + 1 < args.size()) {
      options.order = parse_order_size(args[++i]);
      if (!options.order) return std::unexpected(invalid_option("--order needs WxH in mm"));
    } else if (args[i].starts_with("--")) {
      return std::unexpected(invalid_option("unknown option " + args[i], std::string(kUsage)));
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2)
    return std::unexpected(invalid_option("expected IN.pdf and REQUEST.json", std::string(kUsage)));
  options.input = positional[0];
  options.request = positional[1];
  if (!options.out && !options.dry_run) {
    return std::unexpected(invalid_option("give --out <file.pdf>, or use --dry-run",
                                          "for example --out " + default_output(options.input)));
  }
  if (options.out && platform::os::names_same_file(options.input, *options.out))
    return std::unexpected(invalid_option("the output file must differ from the input file"));
  return options;
}

cli::GrommetsReport build_report(const Options& options, const GrommetSessionResult& result,
                                 bool written) {
  const InspectReport& inspection = result.inspection;
  const GrommetRequest& request = result.request;
  cli::GrommetsReport report;
  report.file = options.input;
  if (written) report.out = options.out;
  report.dry_run = options.dry_run;
  report.written = written;
  report.request = cli::serialize_grommet_request_value(request);
  report.pdf_version = inspection.pdf_version;
  report.page_count = inspection.page_count;
  report.mark_color = std::string(mark_color_name(inspection.mark_color));
  report.size_match = size_match_record(inspection, request, options.order);
  report.replaced_earlier_marks = inspection.earlier_marks.has_value();
  if (result.page_plans) {
    std::vector<std::uint64_t> pages(result.page_plans->frames.size());
    std::iota(pages.begin(), pages.end(), std::uint64_t{0});
    report.pages = cli::report_pages(*result.page_plans, pages);
  }
  report.total_count = result.total_count;
  std::vector<Issue> issues = inspection.warnings;
  issues.insert(issues.end(), result.warnings.begin(), result.warnings.end());
  report.warnings = cli::report_warnings(issues);
  report.findings = result.findings;
  report.base_length = result.base_length;
  report.tail_length = result.appended.size();
  return report;
}

int run(std::span<const std::string> args) {
  auto options = parse_options(args);
  if (!options) return fail_with(options.error());
  auto loaded = load_grommet_request(options->request);
  if (!loaded) return fail_with(loaded.error());
  auto result = run_grommet_command(options->input, std::move(loaded->request), options->order,
                                    loaded->given);
  if (!result) return fail_grommet(result.error());
  const bool write = options->out && !options->dry_run;
  if (write) {
    if (auto written = write_grommet_output(*result, *options->out); !written)
      return fail_grommet(written.error());
  }
  return print_json(cli::serialize_grommets_report(build_report(*options, *result, write)));
}

const CommandRegistration registration{
    Command{"grommets", "add grommet marks to a PDF as an incremental update", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
