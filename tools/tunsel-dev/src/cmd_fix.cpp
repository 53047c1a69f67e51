// `tunsel-dev fix ACTION ...`: the text-to-curves, minimum-line-width, flatten and
// transparency fixes, printing the fix report (or the error record).
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cmd_fix_transparency.h"
#include "cmd_pdf_edit_input.h"
#include "cmd_profile_options.h"
#include "command.h"
#include "output.h"
#include "page_command.h"
#include "platform/pdf/warning_sink.h"
#include "tunsel-cli/reports/pdf_fix_report.h"
#include "tunsel-pdf/fix/prepress_edit.h"
#include "tunsel-pdf/flatten/flatten_pdf.h"

namespace tunsel::dev {
namespace {

// Dispatches the fix actions by their first word. The line-width and text actions share parse_args
// and run_fix, flatten has its own parser and runner, and transparency goes to
// run_fix_transparency. run_fix and run_flatten follow the same path: parse, check what can be
// checked cheaply, read the input, compute the outcome, then hand it to print_fix_outcome, which
// writes and reports. On a dry run they pass no output path to that last step.
struct FixArgs {
  std::string in;
  std::optional<std::string> out;
  // Stays empty when --pages is not given, and is passed to the fix in that state.
  std::vector<std::uint64_t> pages;
  std::optional<double> min_width_pt;
  bool dry_run = false;
};

// takes_width says whether the action knows --min-width-pt. Without it the option falls through to
// the unknown-option error; with it the option is also required, which lets run_fix dereference
// the width unchecked.
std::expected<FixArgs, cli::CliError> parse_args(std::span<const std::string> args,
                                                 bool takes_width) {
  FixArgs out;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--dry-run") {
      out.dry_run = true;
    } else if (arg == "--pages" || (takes_width && arg == "--min-width-pt")) {
      // The value is the next word even when it begins with "-".
      if (i + 1 >= args.size()) return std::unexpected(invalid_option(arg + " needs a value"));
      const std::string& value = args[++i];
      if (arg == "--pages") {
        auto pages = pages_option(value);
        if (!pages) return std::unexpected(pages.error());
        out.pages = std::move(*pages);
      } else {
        auto number = parse_decimal(value);
        if (!number) return std::unexpected(invalid_option("--min-width-pt takes a number"));
        out.min_width_pt = *number;
      }
    } else if (arg.starts_with("--")) {
      return std::unexpected(invalid_option("unknown option " + arg));
    } else {
      positional.push_back(arg);
    }
  }
  // The file words are judged after the loop, since --dry-run may follow them and bears on whether
  // OUT is needed.
  auto files = fix_files(positional, out.dry_run);
  if (!files) return std::unexpected(files.error());
  out.in = std::move(files->in);
  out.out = std::move(files->out);
  if (takes_width && !out.min_width_pt)
    return std::unexpected(invalid_option("--min-width-pt is required"));
  return out;
}

// Writes OUT (when given) and prints the fix report, or the fix's error.
int print_fix_outcome(const std::string& in, const std::optional<std::string>& out,
                      const pdf::EditResult<pdf::PdfFixOutcome>& outcome) {
  if (!outcome) return fail_with(edit_error(outcome.error()));
  cli::PdfFixReport report;
  report.head = cli::ReportHead::of(outcome->schema);
  report.file = in;
  report.summary = outcome->summary;
  // Both are needed: out is missing on a dry run, and an outcome may carry no bytes. In either
  // case the report is printed without out and without written being set.
  if (out && outcome->bytes) {
    // write_output gives back an error when it fails and nothing on success, so a true condition
    // is the bad case; written is set after it has passed.
    if (auto bad = write_output(*out, *outcome->bytes)) return fail_with(*bad);
    report.out = out;
    report.written = true;
  }
  return print_json(cli::serialize_pdf_fix_report(report));
}

int run_fix(std::span<const std::string> args, pdf::PrepressMode mode) {
  const bool widths = mode == pdf::PrepressMode::LineWidths;
  auto parsed = parse_args(args, widths);
  if (!parsed) return fail_with(parsed.error());
  if (widths) {
    // Checked before the input is read, so a refused width is reported without touching the file.
    if (auto checked = pdf::check_min_width_pt(*parsed->min_width_pt); !checked)
      return fail_with(edit_error(checked.error()));
  }
  // A dry run writes nothing: OUT, when given, is not checked.
  const bool writes = parsed->out && !parsed->dry_run;
  if (writes) {
    // Runs before the input is read and the fix computed, so an OUT that is refused stops the
    // command before the work is done.
    if (auto bad = check_output(parsed->in, *parsed->out)) return fail_with(*bad);
  }
  auto bytes = read_edit_input(parsed->in);
  if (!bytes) return fail_with(bytes.error());
  auto outcome = widths ? pdf::fix_line_widths_pdf(*bytes, parsed->pages, *parsed->min_width_pt,
                                                   parsed->dry_run)
                        : pdf::text_to_curves_pdf(*bytes, parsed->pages, parsed->dry_run);
  // parsed->out may be set on a dry run; passing nullopt then is what keeps print_fix_outcome from
  // writing it.
  return print_fix_outcome(parsed->in, writes ? parsed->out : std::nullopt, outcome);
}

// dry_run and pages live in FlattenOptions here, as the flatten job takes them together with dpi
// and max_pixels; the profiles are still paths until run_flatten loads them.
struct FlattenArgs {
  std::string in;
  std::optional<std::string> out;
  pdf::FlattenOptions options;
  ProfilePaths profiles;
};

// Offers each word to the profile helper first, then to the options of flatten, and keeps the rest
// as file names. Numbers are checked here for form, not for range.
std::expected<FlattenArgs, cli::CliError> parse_flatten_args(std::span<const std::string> args) {
  FlattenArgs out;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto profile = take_profile_option(args, i, out.profiles);
    if (!profile) return std::unexpected(profile.error());
    if (*profile) continue;
    const std::string& arg = args[i];
    if (arg == "--dry-run") {
      out.options.dry_run = true;
    } else if (arg == "--pages" || arg == "--dpi" || arg == "--max-pixels") {
      if (i + 1 >= args.size()) return std::unexpected(invalid_option(arg + " needs a value"));
      const std::string& value = args[++i];
      if (arg == "--pages") {
        auto pages = pages_option(value);
        if (!pages) return std::unexpected(pages.error());
        out.options.pages = std::move(*pages);
      } else if (arg == "--dpi") {
        auto number = parse_decimal(value);
        if (!number) return std::unexpected(invalid_option("--dpi takes a number"));
        out.options.dpi = *number;
      } else {
        std::uint64_t pixels = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), pixels);
        // All of the text must be used: for `64e6` reading stops at the e, so it is refused and
        // not taken as 64.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size())
          return std::unexpected(invalid_option("--max-pixels takes a whole number"));
        out.options.max_pixels = pixels;
      }
    } else if (arg.starts_with("--")) {
      return std::unexpected(invalid_option("unknown option " + arg));
    } else {
      positional.push_back(arg);
    }
  }
  auto files = fix_files(positional, out.options.dry_run);
  if (!files) return std::unexpected(files.error());
  out.in = std::move(files->in);
  out.out = std::move(files->out);
  return out;
}

// Loads the profiles and checks OUT before reading IN, so the cheap failures come first. An
// unusable profile is thus reported on a dry run as well.
int run_flatten(std::span<const std::string> args) {
  auto parsed = parse_flatten_args(args);
  if (!parsed) return fail_with(parsed.error());
  auto profiles = load_profiles(parsed->profiles);
  if (!profiles) return fail_with(profiles.error());
  const bool writes = parsed->out && !parsed->options.dry_run;
  if (writes) {
    if (auto bad = check_output(parsed->in, *parsed->out)) return fail_with(*bad);
  }
  auto bytes = read_edit_input(parsed->in);
  if (!bytes) return fail_with(bytes.error());
  RecordOptions record;
  record.cmyk_profile = profiles->cmyk;
  record.rgb_profile = profiles->rgb;
  record.annotation_mode = 1;
  record.black_point_compensation = 1;
  // Spot inks are not converted, which is what lets flattened pages keep them as the usage text
  // says.
  record.convert_spots = 0;
  auto outcome = pdf::flatten_pdf_report_job(*bytes, parsed->options, record);
  return print_fix_outcome(parsed->in, writes ? parsed->out : std::nullopt, outcome);
}

int run(std::span<const std::string> args) {
  if (args.empty()) return fail_with(invalid_option("fix needs an ACTION"));
  platform::pdf::CollectingWarningSink sink;
  // Covers every action dispatched below. The scope is declared after the sink, so it is destroyed
  // first, while the sink still exists.
  platform::pdf::ScopedWarningSink scope(sink);
  // subspan(1) drops the action word, so each action parses its own options and files alone: `fix
  // flatten a.pdf b.pdf` hands on the two file names.
  if (args[0] == "min-line-width") return run_fix(args.subspan(1), pdf::PrepressMode::LineWidths);
  if (args[0] == "text-to-curves") return run_fix(args.subspan(1), pdf::PrepressMode::TextToCurves);
  if (args[0] == "flatten") return run_flatten(args.subspan(1));
  if (args[0] == "transparency") return run_fix_transparency(args.subspan(1));
  return fail_with(invalid_option("unknown fix action: " + args[0]));
}

// run is reached through this object alone; nothing else in the file calls it.
const CommandRegistration registration{Command{
    "fix", "PDF fixes: text to curves, minimum line widths, flatten, transparency",
    "usage: tunsel-dev fix ACTION ...\n\n"
    "  min-line-width IN [OUT] --min-width-pt W [--pages 1,3] [--dry-run]\n"
    "                     every stroke thinner than W points on paper drawn W wide\n"
    "  text-to-curves IN [OUT] [--pages 1,3] [--dry-run]\n"
    "                     text replaced by the outlines of its glyphs\n"
    "  flatten IN [OUT] [--dpi 300] [--max-pixels 64000000] [--pages 1,3] [--dry-run]\n"
    "          [--cmyk-profile P] [--rgb-profile P]\n"
    "                     pages replaced by opaque raster in their own inks (spots kept),\n"
    "                     printable annotations drawn in (tunsel.flatten-pdf/1)\n"
    "  transparency IN [OUT] [--preblend] [--keep-blending-space] [--sample-dpi 50]\n"
    "          [--cmyk-profile P] [--rgb-profile P] [--dry-run]\n"
    "                     blending spaces set to CMYK and, with --preblend, transparent images\n"
    "                     on solid backgrounds made opaque, as one incremental update; prints\n"
    "                     tunsel.fix-transparency/1 with the risk before and after\n\n"
    "All print their fix report (tunsel.fix-line-widths/1, tunsel.text-to-curves/1, ...). OUT is\n"
    "required unless --dry-run and must be a new file: naming the input gives same-file, an\n"
    "existing file output-exists. A file that needs no change is written back unchanged.\n"
    "Errors: the fix's own codes (invalid-pdf, encrypted, no-pages, page-range,\n"
    "unsupported-content, unsupported-font, font-unavailable, unsupported-text-clip,\n"
    "singular-transform, nesting-too-deep, invalid-option, write-failed), file-not-found,\n"
    "read-failed, same-file, output-exists; flatten also image-too-large, render-failed,\n"
    "annotation-appearance-missing; transparency invalid-pdf, encrypted and write-failed with\n"
    "the fix's own text; invalid-profile for a profile that is not of its kind.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
