// `tunsel-dev check-transparency IN [--sample-dpi 50] [--cmyk-profile P] [--rgb-profile P]`:
// the transparency report of IN.
#include <string>
#include <vector>

#include "cmd_pdf_edit_input.h"
#include "cmd_profile_options.h"
#include "command.h"
#include "output.h"
#include "tunsel-cli/reports/transparency_report.h"

namespace tunsel::dev {
namespace {

// Parses the words after the command name, loads the profiles, reads IN, runs the transparency
// analysis on its bytes and prints the result as JSON. Each step before the printing can fail, and
// the first failure goes to fail_with and ends the command. Options are gathered first, so a bad
// option or profile is reported before IN is opened.
int run(std::span<const std::string> args) {
  std::vector<std::string> positional;
  ProfilePaths paths;
  pdf::TransparencyScanOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A true result means the word was a profile option and is dealt with; without the continue
    // below it would reach the `--` branch and be refused as unknown.
    auto profile = take_profile_option(args, i, paths);
    if (!profile) return fail_with(profile.error());
    if (*profile) continue;
    if (args[i] == "--sample-dpi") {
      if (i + 1 >= args.size()) return fail_with(invalid_option("--sample-dpi needs a value"));
      // The increment steps over the value: in `--sample-dpi 50 a.pdf` the word 50 would otherwise
      // be taken as a second positional and fail the check for exactly one.
      auto dpi = parse_sample_dpi(args[++i]);
      if (!dpi) return fail_with(dpi.error());
      options.sample_dpi = *dpi;
    } else if (args[i].starts_with("--")) {
      return fail_with(invalid_option("unknown option " + args[i]));
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 1) return fail_with(invalid_option("check-transparency takes IN"));
  auto profiles = load_profiles(paths);
  if (!profiles) return fail_with(profiles.error());
  options.cmyk_profile = profiles->cmyk;
  options.rgb_profile = profiles->rgb;
  auto bytes = read_edit_input(positional[0]);
  if (!bytes) return fail_with(bytes.error());
  auto analysis = pdf::analyze_transparency(*bytes, options);
  if (!analysis) return fail_with(transparency_error(analysis.error()));
  cli::TransparencyReport report;
  report.file = positional[0];
  // The report names the profile by its path as given; the loaded profile went into the options.
  report.cmyk_profile = paths.cmyk;
  report.analysis = std::move(*analysis);
  return print_json(cli::serialize_transparency_report(report));
}

const CommandRegistration registration{Command{
    "check-transparency", "where transparency can change colours on some RIPs",
    "usage: tunsel-dev check-transparency IN [--sample-dpi 50] [--cmyk-profile P]\n"
    "                                        [--rgb-profile P]\n\n"
    "Records every page, renders the page under each transparent image at the sample\n"
    "resolution to see whether it lies on one solid colour, reads the blending spaces of page\n"
    "and form groups, and prints the transparency report (tunsel.transparency/1) with its\n"
    "findings and the command lines of the fix. Without --cmyk-profile the file's CMYK output\n"
    "intent converts RGB and Lab colours.\n"
    "Errors: invalid-option, invalid-profile, file-not-found, read-failed, invalid-pdf,\n"
    "encrypted.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
