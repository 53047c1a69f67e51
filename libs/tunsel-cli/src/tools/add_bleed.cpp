/*
 * Adds bleed to the pages of a PDF and reports what was done, as a function and as a tool.
 * run_add_bleed first checks the paths, then reads the page range and the color profiles, and only
 * then makes the bleed and writes the result. The tool takes the same way: call_add_bleed turns
 * its arguments into options and hands on the report or the error. The first failure ends the run,
 * so a failed check leaves no output.
 */
#include "tunsel-cli/tools/add_bleed.h"

#include <sys/stat.h>
#include <utility>

#include "tools/tool_files.h"
#include "tools/writing_arguments.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel-pdf/bleed/add_bleed.h"
#include "tunsel/source_document.h"

namespace tunsel::cli {
namespace {

// Anything at the path, a dangling link included: the link itself is examined.
bool something_exists_at(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// Used by both check_method and call_add_bleed. The match is exact, so "Auto" or an empty text is
// an error.
std::expected<pdf::BleedMethod, CliError> parse_bleed_method(std::string_view text) {
  if (text == "auto") return pdf::BleedMethod::Auto;
  if (text == "fill") return pdf::BleedMethod::Fill;
  if (text == "mirror") return pdf::BleedMethod::Mirror;
  return std::unexpected(tool_failure("invalid-option", "method must be auto, fill or mirror."));
}

std::expected<BleedReport, CliError> run_add_bleed(const std::string& path,
                                                   const std::optional<std::string>& out,
                                                   const CommonOptions& common,
                                                   pdf::BleedOptions options) {
  // The path checks come before any PDF parsing, so a wrong call fails before the slow work
  // starts. A dry run may still name an output, which must then differ from the input.
  if (!out && !options.dry_run)
    return std::unexpected(
        tool_failure("out-required", "Give --out for the new PDF, or use --dry-run."));
  if (out && paths_refer_to_same_file(path, *out))
    return std::unexpected(
        tool_failure("same-file", "The output must be a new file, different from the input."));
  // Skipped in a dry run, which writes nothing and so may name a path that is already taken.
  if (out && !options.dry_run && something_exists_at(*out))
    return std::unexpected(
        tool_failure("output-exists", "The output file already exists. Choose a new path."));
  if (auto unreadable = check_tool_input(path)) return std::unexpected(*unreadable);
  {
    // The document is open only in this block, to learn the page count; add_bleed_to_file below
    // gets the path, not this object.
    auto document = open_document_file(path);
    if (!document) return std::unexpected(invalid_pdf_error(path, document.error()));
    auto range = parse_page_range(common, document->page_count());
    if (!range) return std::unexpected(range.error());
    // Pages the caller put in the options are replaced by the range. Both ends belong to it: first
    // 2 and last 4 give 2, 3, 4.
    options.pages.clear();
    for (std::uint64_t page = range->first; page <= range->last; ++page)
      options.pages.push_back(page);
  }
  auto colors = load_icc_profile(common);
  if (!colors) return std::unexpected(colors.error());
  pdf::ProfileOptions profiles;
  profiles.cmyk_profile = colors->cmyk_profile;
  profiles.rgb_profile = colors->rgb_profile;
  profiles.annotation_mode = colors->annotation_mode;
  profiles.further_flag = colors->black_point_compensation != 0;
  profiles.convert_spots = colors->convert_spots != 0;
  // Every parse reads the file as it goes and the output goes straight into its temporary:
  // neither file is held whole.
  auto outcome = pdf::add_bleed_to_file(path, options, profiles);
  if (!outcome) return std::unexpected(tool_failure(outcome.error().code, outcome.error().message));

  BleedReport report;
  report.file = path;
  report.out = out;
  report.dry_run = options.dry_run;
  // Written only with a path and a produced document. In the other cases written is not set here,
  // though report.out still shows the given path.
  if (out && outcome->document) {
    auto written = write_new_file_with(
        *out, [&](const std::filesystem::path& temporary) -> std::expected<void, CliError> {
          // Writes to the temporary path, not to the output path; an error is turned into a
          // CliError, the type this callback must return.
          auto done = outcome->write_output(temporary);
          if (!done) return std::unexpected(tool_failure(done.error().code, done.error().message));
          return {};
        });
    if (!written) return std::unexpected(written.error());
    report.written = true;
  }
  // Moved last, because the writing above still uses the outcome.
  report.summary = std::move(outcome->summary);
  return report;
}

namespace {

// The values are dereferenced without a test, so this relies on the argument table: it gives the
// defaults, and check_method has already tried the method text.
Json call_add_bleed(const ToolArguments& arguments) {
  const CommonOptions common = arguments.common();
  pdf::BleedOptions options;
  options.dpi = common.dpi;
  options.mm = *arguments.number("mm");
  options.context_mm = *arguments.number("context_mm");
  options.method = *parse_bleed_method(*arguments.text("method"));
  options.dry_run = arguments.flag("dry_run");
  return command_tool_result(
      run_add_bleed(*arguments.text("path"), arguments.text("out"), common, std::move(options)),
      serialize_bleed_report);
}

std::optional<CliError> check_method(const ArgumentValue& method) {
  auto parsed = parse_bleed_method(std::get<std::string>(method));
  if (!parsed) return parsed.error();
  return std::nullopt;
}

constexpr TextChoice kMethods[] = {{"auto", "auto"}, {"fill", "fill"}, {"mirror", "mirror"}};

// Rows stand in the order they are read, while shown_at sets the place in the shown list: path is
// last here but shown first. That is why method has two rows: the first, with shown_at, describes
// it, and the second, without, checks it after mm and context_mm.
constexpr ToolArgument kArguments[] = {
    shared_dpi(300, 4),
    shared_first_page(2),
    shared_last_page(3),
    shared_cmyk_profile(5),
    shared_rgb_profile(6),
    {.name = "method",
     .kind = ArgumentKind::Text,
     .shown_at = 9,
     .type = "string",
     .text_default = "auto",
     .keywords = kShowEnum | kShowDefault,
     .choices = kMethods},
    {.name = "mm",
     .kind = ArgumentKind::Number,
     .shown_at = 7,
     .type = "number",
     .description = "Minimum bleed on all sides, in physical mm.",
     .number_default = 3,
     .keywords = kShowDefault | kShowExclusiveMinimum},
    {.name = "context_mm",
     .kind = ArgumentKind::Number,
     .shown_at = 8,
     .type = "number",
     .description = "Source depth for the fill, in physical mm.",
     .number_default = 12,
     .keywords = kShowDefault | kShowExclusiveMinimum},
    // The method's text is checked only once the widths have been read.
    {.name = "method", .kind = ArgumentKind::Text, .text_default = "auto", .check = check_method},
    shared_dry_run(11, "Calculate the report without writing a file."),
    shared_out(10,
               "A new output PDF. Existing files are never replaced. Required unless dry_run is "
               "true."),
    shared_path(1),
};

}  // namespace

constexpr ToolTable add_bleed_tool{
    .name = "add_bleed",
    .title = "Add bleed to PDF pages",
    .description =
        "Reuses hidden artwork, then generates missing bleed as CMYK and named spot "
        "images. Keeps the original PDF bytes and artwork. Writes a new file; use "
        "dry_run to report without writing. Report: tunsel.bleed/1.",
    .read_only = false,
    .arguments = kArguments,
    .run = call_add_bleed};

}  // namespace tunsel::cli
