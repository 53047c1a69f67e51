#include "tunsel-cli/tools/add_bleed.h"

#include <sys/stat.h>
#include <utility>

#include "tools/tool_files.h"
#include "tools/writing_arguments.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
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
  if (!out && !options.dry_run)
    return std::unexpected(
        tool_failure("out-required", "Give --out for the new PDF, or use --dry-run."));
  if (out && paths_refer_to_same_file(path, *out))
    return std::unexpected(
        tool_failure("same-file", "The output must be a new file, different from the input."));
  if (out && !options.dry_run && something_exists_at(*out))
    return std::unexpected(
        tool_failure("output-exists", "The output file already exists. Choose a new path."));
  if (auto unreadable = check_tool_input(path)) return std::unexpected(*unreadable);
  {
    auto document = open_document_file(path);
    if (!document) return std::unexpected(invalid_pdf_error(path, document.error()));
    auto range = parse_page_range(common, document->page_count());
    if (!range) return std::unexpected(range.error());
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
  if (out && outcome->document) {
    auto written = write_new_file_with(
        *out, [&](const std::filesystem::path& temporary) -> std::expected<void, CliError> {
          auto done = outcome->write_output(temporary);
          if (!done) return std::unexpected(tool_failure(done.error().code, done.error().message));
          return {};
        });
    if (!written) return std::unexpected(written.error());
    report.written = true;
  }
  report.summary = std::move(outcome->summary);
  return report;
}

Json add_bleed_arm(const Json& arguments) {
  auto common = render_range_arguments(arguments, 300);
  if (!common) return tool_error_result(common.error());
  pdf::BleedOptions options;
  options.dpi = common->dpi;
  auto method = string_argument(arguments, "method");
  if (!method) return tool_error_result(method.error());
  auto mm = number_argument(arguments, "mm");
  if (!mm) return tool_error_result(mm.error());
  options.mm = mm->value_or(3);
  auto context_mm = number_argument(arguments, "context_mm");
  if (!context_mm) return tool_error_result(context_mm.error());
  options.context_mm = context_mm->value_or(12);
  auto parsed_method = parse_bleed_method(method->value_or("auto"));
  if (!parsed_method) return tool_error_result(parsed_method.error());
  options.method = *parsed_method;
  auto dry_run = bool_argument(arguments, "dry_run");
  if (!dry_run) return tool_error_result(dry_run.error());
  options.dry_run = *dry_run;
  auto out = path_argument(arguments, "out");
  if (!out) return tool_error_result(out.error());
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  return command_tool_result(run_add_bleed(*path, *out, *common, std::move(options)),
                             serialize_bleed_report);
}

}  // namespace tunsel::cli
