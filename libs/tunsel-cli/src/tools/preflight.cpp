/*
 * Checks a PDF against a named print profile and returns the engine's findings as a report.
 * run_preflight resolves the profile, opens the document, settles the page range and loads the
 * color profiles, in that order, then hands everything to the engine in one options object. The
 * first step that fails ends the run with its own error.
 */
#include "tunsel-cli/tools/preflight.h"

#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/preflight/runner.h"

namespace tunsel::cli {

std::expected<PreflightReport, CliError> run_preflight(const std::string& path,
                                                       const CommonOptions& options,
                                                       const std::string& profile_name) {
  // The lookup comes first, so an unknown name is refused before the file is opened. The hint
  // below lists the profile names by hand and needs an edit when the engine's set changes.
  const preflight::Profile* profile = preflight::find_print_profile(profile_name);
  if (profile == nullptr) {
    return std::unexpected(CliError{"invalid-option", "unknown print profile: " + profile_name,
                                    "Use offset, digital or large-format."});
  }
  auto document = open_pdf_for_tool(path);
  if (!document) return std::unexpected(document.error());
  auto range = parse_page_range(options, document->page_count());
  if (!range) return std::unexpected(range.error());
  auto record = load_icc_profile(options);
  if (!record) return std::unexpected(record.error());
  preflight::PreflightOptions run;
  run.profile = *profile;
  run.record = *record;
  // The tool counts pages from 1 with the last one included; the engine gets a start counted from
  // 0 and an end one past the last. Pages 2 to 4 become {1, 4}, that is indices 1, 2 and 3. A
  // first page of 0 would wrap around here.
  run.pages = std::pair<std::uint64_t, std::uint64_t>{range->first - 1, range->last};
  auto result = preflight::run_preflight_checks(*document, run);
  if (!result) return std::unexpected(CliError{"preflight-failed", result.error().message()});
  return make_preflight_report(path, std::move(*result));
}

namespace {

Json call_preflight(const ToolArguments& arguments) {
  return command_tool_result(
      run_preflight(*arguments.text("path"), arguments.common(), *arguments.text("profile")),
      serialize_preflight_report);
}

constexpr ToolArgument kArguments[] = {
    // The dpi is read and checked; the checks sample at the engine's own resolution.
    shared_dpi(50, 0),
    shared_first_page(2),
    shared_last_page(3),
    shared_cmyk_profile(5),
    shared_rgb_profile(4),
    {.name = "profile",
     .kind = ArgumentKind::Text,
     .shown_at = 6,
     .type = "string",
     .description = "The print profile.",
     .text_default = "offset",
     .keywords = kShowEnum | kShowDefault,
     .listed_enum = preflight::list_print_profiles},
    shared_path(1),
};

}  // namespace

constexpr ToolTable preflight_tool{
    .name = "preflight",
    .title = "Print preflight",
    .description =
        "Checks images, source colors, spots, fonts, strokes, bleed, total ink, overprint, text, "
        "annotations and attachments against a print profile. Returns tunsel.preflight/1 with "
        "page boxes, values and supported repairs. Writes no files.",
    .read_only = true,
    .arguments = kArguments,
    .run = call_preflight};

}  // namespace tunsel::cli
