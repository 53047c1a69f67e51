// tunsel-dev grommets IN.pdf REQUEST.json (--out OUT.pdf | --dry-run) [--order WxH]: the whole
// marking of a banner, from the request file to the marked file beside its destination, with the
// grommets report.
#include <filesystem>

#include "cmd_grommet_input.h"
#include "command.h"
#include "output.h"
#include "platform/os/same_file.h"
#include "tunsel-cli/reports/grommets_report.h"
#include "tunsel-cli/tools/add_grommets.h"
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

// After parse_options succeeds, at least one of out and dry_run is set, and out, when set, does
// not name the input.
struct Options {
  std::string input;
  std::string request;
  std::optional<std::string> out;
  bool dry_run = false;
  std::optional<SizeMm> order;
};

// Used only to suggest a name in an error hint; nothing is written to it. "jobs/banner.pdf" gives
// "jobs/banner-grommets.pdf", and a name with no extension, such as "banner", gives
// "banner-grommets.pdf".
std::string default_output(const std::string& input) {
  const std::filesystem::path path(input);
  const std::string extension = path.has_extension() ? path.extension().string() : ".pdf";
  return (path.parent_path() / (path.stem().string() + "-grommets" + extension)).string();
}

// Positional arguments may stand anywhere among the options, so their number is checked only after
// the loop. The input path must be known before the two checks on the output can be made.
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
  // The command does not choose an output name by itself: without --dry-run it has to be given.
  if (!options.out && !options.dry_run) {
    return std::unexpected(invalid_option("give --out <file.pdf>, or use --dry-run",
                                          "for example --out " + default_output(options.input)));
  }
  // Applies under --dry-run as well, so a dry run refuses the same pair of paths that a real run
  // would.
  if (options.out && platform::os::paths_refer_to_same_file(options.input, *options.out))
    return std::unexpected(invalid_option("the output file must differ from the input file"));
  return options;
}

int run(std::span<const std::string> args) {
  auto options = parse_options(args);
  if (!options) return fail_with(options.error());
  auto loaded = load_grommet_request(options->request);
  if (!loaded) return fail_with(loaded.error());
  // Plans and builds the marked file in full before anything is written, so a dry run meets the
  // same planning errors as a real one.
  auto result = run_grommet_command(options->input, std::move(loaded->request), options->order,
                                    loaded->given);
  if (!result) return fail_grommet(result.error());
  // --out and --dry-run may be given together; --dry-run then wins and the output path has only
  // been checked.
  const bool write = options->out && !options->dry_run;
  if (write) {
    if (auto written = write_grommet_output(*result, *options->out); !written)
      return fail_grommet(written.error());
  }
  // The output path goes into the report only when the file was really written. With --dry-run it
  // is left out even if --out was given.
  return print_json(cli::serialize_grommets_report(
      cli::grommets_report_from_session(options->input, write ? options->out : std::nullopt,
                                        options->dry_run, *result, options->order)));
}

const CommandRegistration registration{
    Command{"grommets", "add grommet marks to a PDF as an incremental update", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
