#include "tunsel-cli/tools/preflight.h"

#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/preflight/runner.h"

namespace tunsel::cli {

std::expected<PreflightReport, CliError> run_preflight(const std::string& path,
                                                       const CommonOptions& options,
                                                       const std::string& profile_name) {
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
  run.pages = std::pair<std::uint64_t, std::uint64_t>{range->first - 1, range->last};
  auto result = preflight::run_preflight_checks(*document, run);
  if (!result) return std::unexpected(CliError{"preflight-failed", result.error().message()});
  return make_preflight_report(path, std::move(*result));
}

Json preflight_arm(const Json& arguments) {
  // The dpi is read and checked; the checks sample at the engine's own resolution.
  auto options = render_range_arguments(arguments, 50);
  if (!options) return tool_error_result(options.error());
  auto profile = string_argument(arguments, "profile");
  if (!profile) return tool_error_result(profile.error());
  auto path = path_argument(arguments, "path");
  if (!path) return tool_error_result(path.error());
  if (!*path) return tool_error_result(missing_argument_error("path"));
  return command_tool_result(run_preflight(**path, *options, profile->value_or("offset")),
                             serialize_preflight_report);
}

}  // namespace tunsel::cli
