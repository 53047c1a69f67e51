/*
 * Runs the three PDF repair tools: widening thin lines, turning text into curves and flattening. A
 * tool arm turns JSON arguments into one PdfFixRequest, a variant whose alternative selects the
 * engine call, and run_fix_line_widths then carries out any of the three. Options are checked
 * before the input is read, and the output is written after the engine has succeeded, so a refusal
 * or a failed edit leaves no new file. Errors travel back as CliError values and become tool error
 * results in the arm.
 */
#include "tunsel-cli/tools/pdf_fix.h"

#include <utility>

#include "tools/tool_files.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel-pdf/fix/prepress_edit.h"

namespace tunsel::cli {
namespace {

// Every element an unsigned integer; 0 passes here and is refused by the engine's page check.
std::expected<std::vector<std::uint64_t>, CliError> fix_pages_argument(const Json& arguments) {
  const auto found = arguments.find("pages");
  // A missing key and an explicit null both give an empty list, not an error, and the engine
  // receives that empty list.
  if (found == arguments.end() || found->is_null()) return std::vector<std::uint64_t>{};
  const CliError refused = invalid_argument_error("pages", "a list of page numbers from 1");
  if (!found->is_array()) return std::unexpected(refused);
  std::vector<std::uint64_t> pages;
  pages.reserve(found->size());
  for (const Json& element : *found) {
    // One bad element refuses the whole list: [1, -2] and [1, 2.5] both give the error, and no
    // partial list is returned.
    if (!element.is_number_unsigned()) return std::unexpected(refused);
    pages.push_back(element.get<std::uint64_t>());
  }
  return pages;
}

// The generic lambda needs a dry_run member in each alternative of the variant; one without it
// does not compile.
bool is_dry_run(const PdfFixRequest& request) {
  return std::visit([](const auto& edit) { return edit.dry_run; }, request);
}

pdf::EditResult<pdf::PdfFixOutcome> run_edit(std::span<const std::uint8_t> bytes,
                                             const PdfFixRequest& request,
                                             const RecordOptions& colors) {
  // get_if gives null when the request holds another alternative, so the branches test one kind
  // after another. The last line uses std::get, which throws for a kind that has no branch above
  // it.
  if (const auto* widths = std::get_if<FixLineWidthsRequest>(&request))
    return pdf::fix_line_widths_pdf(bytes, widths->pages, widths->min_width_pt, widths->dry_run);
  if (const auto* curves = std::get_if<TextToCurvesRequest>(&request))
    return pdf::text_to_curves_pdf(bytes, curves->pages, curves->dry_run);
  return pdf::flatten_pdf_report_job(bytes, std::get<pdf::FlattenOptions>(request), colors);
}

}  // namespace

std::expected<PdfFixReport, CliError> run_fix_line_widths(const std::string& path,
                                                          const std::optional<std::string>& out,
                                                          const PdfFixRequest& request,
                                                          const CommonOptions& common) {
  // Without an output file only a dry run makes sense. Both together are accepted here.
  if (!out && !is_dry_run(request))
    return std::unexpected(
        CliError{"invalid-option", "Give --out <file.pdf>, or use --dry-run.", std::nullopt});
  if (out && paths_refer_to_same_file(path, *out))
    return std::unexpected(CliError{
        "invalid-option", "The output file must differ from the input file.", std::nullopt});
  auto bytes = read_tool_input(path);
  if (!bytes) return std::unexpected(bytes.error());
  RecordOptions colors;
  // Only flattening takes color settings, so a bad profile cannot stop the other two edits; for
  // them colors keeps its initial state.
  if (std::holds_alternative<pdf::FlattenOptions>(request)) {
    auto loaded = load_icc_profile(common);
    if (!loaded) return std::unexpected(loaded.error());
    colors = std::move(*loaded);
  }
  auto outcome = run_edit(*bytes, request, colors);
  if (!outcome)
    return std::unexpected(CliError{outcome.error().code, outcome.error().message, std::nullopt});
  // Nothing below reads the input. clear() alone keeps the capacity, so shrink_to_fit() asks for
  // the memory back before the output is written.
  bytes->clear();
  bytes->shrink_to_fit();

  PdfFixReport report;
  report.head = ReportHead::of(outcome->schema);
  report.file = path;
  // An outcome without bytes writes nothing, even when out is given. The report names the output
  // file only after the write has succeeded.
  if (out && outcome->bytes) {
    if (auto written = write_replacing(*out, *outcome->bytes); !written)
      return std::unexpected(written.error());
    report.out = out;
    report.written = true;
  }
  report.summary = std::move(outcome->summary);
  return report;
}

// Reads all arguments before any work starts and returns the first error found. The tool name
// selects the request, and a name that matches neither comparison becomes a text-to-curves
// request.
Json pdf_fix_arm(std::string_view tool, const Json& arguments) {
  auto pages = fix_pages_argument(arguments);
  if (!pages) return tool_error_result(pages.error());
  auto dry_run = bool_argument(arguments, "dry_run");
  if (!dry_run) return tool_error_result(dry_run.error());
  PdfFixRequest request;
  if (tool == "flatten_pdf") {
    pdf::FlattenOptions flatten;
    flatten.pages = std::move(*pages);
    flatten.dry_run = *dry_run;
    auto dpi = number_argument(arguments, "dpi");
    if (!dpi) return tool_error_result(dpi.error());
    // The reader has two layers: the outer one holds an error, the inner one is empty when the
    // argument is absent, and then 300 applies.
    flatten.dpi = dpi->value_or(300);
    auto max_pixels = positive_integer_argument(arguments, "max_pixels");
    if (!max_pixels) return tool_error_result(max_pixels.error());
    flatten.max_pixels = max_pixels->value_or(64000000);
    request = std::move(flatten);
  } else if (tool == "fix_line_widths") {
    FixLineWidthsRequest widths{std::move(*pages), 0.25, *dry_run};
    auto min_width = number_argument(arguments, "min_width_pt");
    if (!min_width) return tool_error_result(min_width.error());
    widths.min_width_pt = min_width->value_or(0.25);
    request = std::move(widths);
  } else {
    request = TextToCurvesRequest{std::move(*pages), *dry_run};
  }
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  auto out = path_argument(arguments, "out");
  if (!out) return tool_error_result(out.error());
  // Read for their types alone: only flatten_pdf uses the profiles.
  auto common = render_range_arguments(arguments, 300);
  if (!common) return tool_error_result(common.error());
  return command_tool_result(run_fix_line_widths(*path, *out, request, *common),
                             serialize_pdf_fix_report);
}

// These names must equal the strings compared in pdf_fix_arm; a misspelled one would run text to
// curves without an error.
Json text_to_curves_arm(const Json& arguments) { return pdf_fix_arm("text_to_curves", arguments); }
Json flatten_pdf_arm(const Json& arguments) { return pdf_fix_arm("flatten_pdf", arguments); }
Json fix_line_widths_arm(const Json& arguments) {
  return pdf_fix_arm("fix_line_widths", arguments);
}

}  // namespace tunsel::cli
