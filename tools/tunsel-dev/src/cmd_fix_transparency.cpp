/*
 * Parses the arguments, then settles the input and output paths, loads the colour profiles and
 * runs the fix over the whole input held in memory. The same scan options serve the fix and a
 * second analysis of the fixed bytes, so the two at-risk figures in the report are comparable. The
 * output is written only after that second analysis has succeeded, so a failure there leaves no
 * new file. Each failing step ends the command with its own error record.
 */
#include "cmd_fix_transparency.h"

#include <optional>
#include <vector>

#include "cmd_pdf_edit_input.h"
#include "cmd_profile_options.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-cli/reports/fix_transparency_report.h"
#include "tunsel-pdf/transparency/fix_transparency.h"

namespace tunsel::dev {

int run_fix_transparency(std::span<const std::string> args) {
  std::vector<std::string> positional;
  ProfilePaths paths;
  pdf::FixTransparencyOptions options;
  bool dry_run = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Three outcomes: an error ends the command, true means the argument was a profile option and
    // is done with, false leaves it to the tests below.
    auto profile = take_profile_option(args, i, paths);
    if (!profile) return fail_with(profile.error());
    if (*profile) continue;
    const std::string& arg = args[i];
    if (arg == "--preblend") {
      options.preblend = true;
    } else if (arg == "--keep-blending-space") {
      options.keep_blending_space = true;
    } else if (arg == "--dry-run") {
      dry_run = true;
    } else if (arg == "--sample-dpi") {
      if (i + 1 >= args.size()) return fail_with(invalid_option("--sample-dpi needs a value"));
      auto dpi = parse_sample_dpi(args[++i]);
      if (!dpi) return fail_with(dpi.error());
      options.scan.sample_dpi = *dpi;
    } else if (arg.starts_with("--")) {
      return fail_with(invalid_option("unknown option " + arg));
    } else {
      positional.push_back(arg);
    }
  }
  auto files = fix_files(positional, dry_run);
  if (!files) return fail_with(files.error());
  const std::string& in = files->in;
  const std::optional<std::string>& out = files->out;
  auto profiles = load_profiles(paths);
  if (!profiles) return fail_with(profiles.error());
  options.scan.cmyk_profile = profiles->cmyk;
  options.scan.rgb_profile = profiles->rgb;
  const bool writes = out && !dry_run;
  // The output path is checked before the input is read, so a refused path costs no analysis.
  if (writes) {
    if (auto bad = check_output(in, *out)) return fail_with(*bad);
  }
  auto bytes = read_edit_input(in);
  if (!bytes) return fail_with(bytes.error());
  auto fixed = pdf::fix_transparency_in_pdf(*bytes, options);
  if (!fixed) return fail_with(transparency_error(fixed.error()));

  cli::FixTransparencyReport report;
  report.file = in;
  report.dry_run = dry_run;
  report.at_risk_before = pdf::transparency_at_risk(fixed->analysis);
  // With no changes there is nothing to analyse again, and at_risk_after keeps its initial value.
  if (!fixed->changes.empty()) {
    auto after = pdf::analyze_transparency(fixed->bytes, options.scan);
    if (!after) return fail_with(transparency_error(after.error()));
    report.at_risk_after = pdf::transparency_at_risk(*after);
  }
  if (writes) {
    if (auto bad = write_output(*out, fixed->bytes)) return fail_with(*bad);
    report.out = out;
    report.written = true;
  }
  report.changes = std::move(fixed->changes);
  report.skipped = std::move(fixed->skipped);
  return print_json(cli::serialize_fix_transparency_report(report));
}

}  // namespace tunsel::dev
