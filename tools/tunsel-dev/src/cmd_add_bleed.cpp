// `tunsel-dev add-bleed IN [OUT] [--method auto|fill|mirror] [--mm 3] [--dpi 300]
// [--context-mm 12] [--pages 1,3] [--cmyk-profile ICC] [--rgb-profile ICC] [--dry-run]`: adds
// bleed to the pages of IN and prints the report "tunsel.bleed/1".
#include <optional>
#include <string>
#include <vector>

#include "cmd_pdf_edit_input.h"
#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/os/same_file.h"
#include "platform/pdf/warning_sink.h"
#include "tunsel-cli/reports/bleed_report.h"
#include "tunsel-pdf/bleed/add_bleed.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::dev {
namespace {

// The command line after parsing. `out` stays unset when only IN is given, and an empty profile
// path means that no such profile was asked for.
struct BleedArgs {
  std::string in;
  std::optional<std::string> out;
  pdf::BleedOptions options;
  std::string cmyk_profile;
  std::string rgb_profile;
};

// Reads the words in one pass, so options and paths may be mixed in any order; a repeated option
// overwrites the earlier value. The first error ends the parse. A word with a single leading "-"
// counts as a path.
std::expected<BleedArgs, cli::CliError> parse_args(std::span<const std::string> args) {
  BleedArgs out;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--dry-run") {
      out.options.dry_run = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      positional.push_back(arg);
      continue;
    }
    // Names are checked before a value is taken, so an unknown option is reported as such even as
    // the last word. A new option with a value needs an entry here and a branch below; with the
    // entry alone it would be parsed as a number and stored in context_mm.
    if (arg != "--method" && arg != "--mm" && arg != "--dpi" && arg != "--context-mm" &&
        arg != "--pages" && arg != "--cmyk-profile" && arg != "--rgb-profile") {
      return std::unexpected(invalid_option("unknown option " + arg));
    }
    // The value is the next word even when it begins with "-".
    if (i + 1 >= args.size()) return std::unexpected(invalid_option(arg + " needs a value"));
    // Moving i on keeps the value from being read again as an option or path: in "--pages
    // --dry-run" the second word is the page list and no dry run is set.
    const std::string& value = args[++i];
    if (arg == "--method") {
      if (value == "auto") {
        out.options.method = pdf::BleedMethod::Auto;
      } else if (value == "fill") {
        out.options.method = pdf::BleedMethod::Fill;
      } else if (value == "mirror") {
        out.options.method = pdf::BleedMethod::Mirror;
      } else {
        return std::unexpected(invalid_option("method must be auto, fill or mirror."));
      }
    } else if (arg == "--pages") {
      auto pages = pages_option(value);
      if (!pages) return std::unexpected(pages.error());
      out.options.pages = std::move(*pages);
    } else if (arg == "--cmyk-profile") {
      out.cmyk_profile = value;
    } else if (arg == "--rgb-profile") {
      out.rgb_profile = value;
    } else {
      // Just --mm, --dpi and --context-mm get this far. No range is checked here.
      auto number = parse_decimal(value);
      if (!number) return std::unexpected(invalid_option(arg + " takes a number"));
      (arg == "--mm"    ? out.options.mm
       : arg == "--dpi" ? out.options.dpi
                        : out.options.context_mm) = *number;
    }
  }
  if (positional.empty() || positional.size() > 2) {
    return std::unexpected(invalid_option("add-bleed takes IN [OUT]"));
  }
  out.in = positional[0];
  if (positional.size() == 2) out.out = positional[1];
  return out;
}

// An empty path is a success with an empty profile, so the caller can tell "not asked for" from
// "could not be loaded". `kind` serves the error message only.
std::expected<SharedIccProfile, cli::CliError> load_profile(const std::string& path,
                                                            const char* kind) {
  if (path.empty()) return SharedIccProfile{};
  auto profile = IccProfile::from_file(path);
  if (!profile) {
    return std::unexpected(cli_error(
        "invalid-profile",
        std::string("cannot use the ") + kind + " profile " + path + ": " + profile.error()));
  }
  return *profile;
}

// Goes from cheap checks to costly work: arguments, paths, input, profiles, then the engine, the
// write and last the report. Each failure returns at once through fail_with, so the report is
// printed only when every step before it succeeded.
int run(std::span<const std::string> args) {
  // The sink is declared before the scope that refers to it, so it is destroyed after that scope.
  platform::pdf::CollectingWarningSink sink;
  platform::pdf::ScopedWarningSink scope(sink);
  auto parsed = parse_args(args);
  if (!parsed) return fail_with(parsed.error());
  const bool dry_run = parsed->options.dry_run;
  if (!parsed->out && !dry_run) {
    return fail_with(cli_error("out-required", "Give --out for the new PDF, or use --dry-run."));
  }
  if (parsed->out) {
    if (platform::os::paths_refer_to_same_file(parsed->in, *parsed->out)) {
      return fail_with(
          cli_error("same-file", "The output must be a new file, different from the input."));
    }
    // A dry run writes nothing, so the check of the output is left out; the same-file test above
    // applies to it all the same.
    if (!dry_run) {
      if (auto bad = check_output(parsed->in, *parsed->out)) return fail_with(*bad);
    }
  }
  if (auto bad = check_edit_input(parsed->in)) return fail_with(*bad);
  auto cmyk = load_profile(parsed->cmyk_profile, "CMYK");
  if (!cmyk) return fail_with(cmyk.error());
  auto rgb = load_profile(parsed->rgb_profile, "RGB");
  if (!rgb) return fail_with(rgb.error());
  pdf::ProfileOptions profiles;
  profiles.cmyk_profile = *cmyk;
  profiles.rgb_profile = *rgb;
  profiles.annotation_mode = 1;
  profiles.further_flag = true;
  profiles.convert_spots = false;
  // The parses read IN as they go, and the output is written straight into its file: neither
  // file is ever held whole.
  auto outcome = pdf::add_bleed_to_file(parsed->in, parsed->options, profiles);
  if (!outcome) return fail_with(edit_error(outcome.error()));
  cli::BleedReport report;
  // The report repeats both paths as they were typed, and OUT is named even when nothing is
  // written to it.
  report.file = parsed->in;
  report.out = parsed->out;
  report.dry_run = dry_run;
  // Writing needs both a path and a document from the engine; otherwise the report goes out
  // without `written` being set here.
  if (parsed->out && outcome->document) {
    // The callback writes to the temporary path of the AtomicFile, not to OUT itself. It returns
    // nullopt for success, or the engine's error turned into a CLI error, and `written` is set
    // only after the whole call has reported no error.
    auto bad = write_output_with(
        *parsed->out, [&](platform::os::AtomicFile& file) -> std::optional<cli::CliError> {
          auto written = outcome->write_output(file.temporary_path());
          if (!written) return edit_error(written.error());
          return std::nullopt;
        });
    if (bad) return fail_with(*bad);
    report.written = true;
  }
  report.summary = std::move(outcome->summary);  // after the write, which reads it
  return print_json(cli::serialize_bleed_report(report));
}

// A namespace-scope object whose constructor runs during static initialization and receives the
// name, summary, usage text and `run`. Nothing else here calls `run`, so the command depends on
// this object. The usage text repeats the option names and error codes by hand and must be kept in
// step with parse_args and run.
const CommandRegistration registration{Command{
    "add-bleed", "add bleed around the pages of a PDF (tunsel.bleed/1)",
    "usage: tunsel-dev add-bleed IN [OUT] [--method auto|fill|mirror] [--mm 3] [--dpi 300]\n"
    "                            [--context-mm 12] [--pages 1,3] [--cmyk-profile ICC]\n"
    "                            [--rgb-profile ICC] [--dry-run]\n\n"
    "Reuses artwork beyond the trim (auto), fills or mirrors the missing edges as DeviceCMYK\n"
    "or DeviceN images, grows the page boxes and writes IN followed by one incremental update\n"
    "to OUT, which must be a new file. Prints the report; \"out\" is OUT as given, or null.\n"
    "Errors: out-required, same-file (a dry run too), output-exists, file-not-found,\n"
    "read-failed, invalid-profile, and the engine's: invalid-option, invalid-pdf, encrypted,\n"
    "page-range, render-failed, invalid-page-box, image-too-large, unsupported-colorant,\n"
    "content-too-large, unsupported-content-filter, write-failed.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
