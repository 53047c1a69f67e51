#include "tunsel-cli/tools/add_grommets.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/json/request_reader.h"
#include "platform/json/writer.h"
#include "tools/writing_arguments.h"
#include "tunsel-cli/tools/argument_readers.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_arms.h"
#include "tunsel-grommet/document_checks.h"
#include "tunsel-grommet/grommet_output.h"
#include "tunsel-grommet/grommet_planning.h"
#include "tunsel-grommet/grommet_request_reader.h"

namespace tunsel::cli {
namespace {

constexpr TextChoice kPageChoices[] = {
    {"all", "all"}, {"mirror-even", "mirrorEven"}, {"first", "first"}};
constexpr TextChoice kFrameChoices[] = {{"file", "file"}, {"order-centered", "orderCentered"}};

std::expected<GrommetToolOptions, CliError> read_grommet_arguments(const Json& arguments) {
  GrommetToolOptions options;
  auto request = request_text_argument(arguments);
  if (!request) return std::unexpected(request.error());
  options.request = std::move(*request);
  auto edges = edges_argument(arguments);
  if (!edges) return std::unexpected(edges.error());
  options.edges = std::move(*edges);
  const std::array<std::pair<const char*, double*>, 5> numbers{{
      {"spacing_mm", &options.spacing_mm},
      {"inset_mm", &options.inset_mm},
      {"start_mm", &options.start_mm},
      {"end_mm", &options.end_mm},
      {"diameter_mm", &options.diameter_mm},
  }};
  for (const auto& [name, target] : numbers) {
    auto number = number_argument(arguments, name);
    if (!number) return std::unexpected(number.error());
    if (*number) *target = **number;
  }
  auto pages = choice_argument(arguments, "pages", kPageChoices, "all, mirror-even or first");
  if (!pages) return std::unexpected(pages.error());
  if (*pages) options.pages = **pages;
  auto order = size_pair_argument(arguments, "order_size_mm");
  if (!order) return std::unexpected(order.error());
  if (*order) options.order_size_mm = grommet::SizeMm{(*order)->first, (*order)->second};
  auto scale = number_argument(arguments, "scale");
  if (!scale) return std::unexpected(scale.error());
  options.scale = *scale;
  auto turns = positive_integer_argument(arguments, "quarter_turns");
  if (!turns) return std::unexpected(turns.error());
  if (*turns)
    options.quarter_turns = static_cast<std::uint8_t>(std::min<std::uint64_t>(**turns, 255));
  auto frame = choice_argument(arguments, "frame", kFrameChoices, "file or order-centered");
  if (!frame) return std::unexpected(frame.error());
  options.frame = std::move(*frame);
  auto dry_run = bool_argument(arguments, "dry_run");
  if (!dry_run) return std::unexpected(dry_run.error());
  options.dry_run = *dry_run;
  return options;
}

// The session's message with the input path in front, unless it already begins with it.
std::string with_path(const std::string& path, const std::string& message) {
  if (message.starts_with(path)) return message;
  return path + ": " + message;
}

}  // namespace

std::expected<std::vector<std::string>, CliError> edges_argument(const Json& arguments) {
  const auto found = arguments.find("edges");
  if (found == arguments.end() || found->is_null())
    return std::vector<std::string>{"top", "right", "bottom", "left"};
  const CliError refused =
      invalid_argument_error("edges", "an array of top, right, bottom and left");
  if (!found->is_array()) return std::unexpected(refused);
  std::vector<std::string> edges;
  for (const Json& element : *found) {
    if (!element.is_string()) return std::unexpected(refused);
    const std::string& edge = element.get_ref<const std::string&>();
    if (edge != "top" && edge != "right" && edge != "bottom" && edge != "left")
      return std::unexpected(refused);
    edges.push_back(edge);
  }
  return edges;
}

std::string built_grommet_request(const GrommetToolOptions& options) {
  Json request = Json::object();
  request["edges"] = options.edges;
  request["spacingMm"] = options.spacing_mm;
  request["insetMm"] = options.inset_mm;
  request["startMm"] = options.start_mm;
  request["endMm"] = options.end_mm;
  request["markDiameterMm"] = options.diameter_mm;
  request["pages"] = options.pages;
  if (options.scale) request["scale"] = *options.scale;
  if (options.quarter_turns) request["quarterTurns"] = *options.quarter_turns;
  if (options.frame) request["frame"] = *options.frame;
  if (options.frame && options.order_size_mm) {
    Json size = Json::object();
    size["width"] = options.order_size_mm->width;
    size["height"] = options.order_size_mm->height;
    request["orderSizeMm"] = std::move(size);
  }
  return platform::json::write_compact(request);
}

GrommetSizeMatch grommet_size_match_record(const grommet::InspectReport& inspection,
                                           const grommet::GrommetRequest& request,
                                           const std::optional<grommet::SizeMm>& order) {
  const grommet::SizeMatch& match = inspection.size_match;
  return {grommet::camel_to_kebab(grommet::size_state_name(match.state)),
          request.scale,
          request.quarter_turns,
          match.turn_ambiguous,
          match.file_size_mm,
          request.order_size_mm ? request.order_size_mm : order,
          match.margin_mm};
}

GrommetsReport grommets_report_from_session(const std::string& path,
                                            const std::optional<std::string>& written_out,
                                            bool dry_run,
                                            const grommet::GrommetSessionResult& result,
                                            const std::optional<grommet::SizeMm>& order) {
  const grommet::InspectReport& inspection = result.inspection;
  GrommetsReport report;
  report.file = path;
  report.out = written_out;
  report.dry_run = dry_run;
  report.written = written_out.has_value();
  report.request = serialize_grommet_request_value(result.request);
  report.pdf_version = inspection.pdf_version;
  report.page_count = inspection.page_count;
  report.mark_color = std::string(grommet::mark_color_name(inspection.mark_color));
  report.size_match = grommet_size_match_record(inspection, result.request, order);
  report.replaced_earlier_marks = inspection.earlier_marks.has_value();
  if (result.page_plans) {
    std::vector<std::uint64_t> pages(result.page_plans->frames.size());
    std::iota(pages.begin(), pages.end(), std::uint64_t{0});
    report.pages = report_pages(*result.page_plans, pages);
  }
  report.total_count = result.total_count;
  std::vector<grommet::Issue> issues = inspection.warnings;
  issues.insert(issues.end(), result.warnings.begin(), result.warnings.end());
  report.warnings = report_warnings(issues);
  report.findings = result.findings;
  report.base_length = result.base_length;
  report.tail_length = result.appended.size();
  return report;
}

std::expected<GrommetsReport, CliError> run_add_grommets(const std::string& path,
                                                         const std::optional<std::string>& out,
                                                         const GrommetToolOptions& options) {
  if (!out && !options.dry_run)
    return std::unexpected(
        CliError{"invalid-option", "give --out <file.pdf>, or use --dry-run",
                 "for example --out " + default_output_path(path, "grommets").string()});
  if (out && paths_refer_to_same_file(path, *out))
    return std::unexpected(
        tool_failure("invalid-option", "the output file must differ from the input file"));
  const std::string text = options.request ? *options.request : built_grommet_request(options);
  const platform::json::RequestDocument document(text);
  auto request = document.read(grommet::grommet_request_from_value);
  if (!request)
    return std::unexpected(tool_failure("invalid-request", "request: " + request.error().message));
  const grommet::GivenFlags given = grommet::given_flags(*document.root());

  auto result =
      grommet::run_grommet_command(path, std::move(*request), options.order_size_mm, given);
  if (!result)
    return std::unexpected(
        tool_failure(result.error().code, with_path(path, result.error().message)));
  const bool write = out && !options.dry_run;
  if (write) {
    if (auto written = grommet::write_grommet_output(*result, *out); !written)
      return std::unexpected(tool_failure(written.error().code, written.error().message));
  }
  return grommets_report_from_session(path, write ? out : std::nullopt, options.dry_run, *result,
                                      options.order_size_mm);
}

Json add_grommets_arm(const Json& arguments) {
  auto options = read_grommet_arguments(arguments);
  if (!options) return tool_error_result(options.error());
  auto out = path_argument(arguments, "out");
  if (!out) return tool_error_result(out.error());
  auto path = required_path_argument(arguments);
  if (!path) return tool_error_result(path.error());
  return command_tool_result(run_add_grommets(*path, *out, *options), serialize_grommets_report);
}

}  // namespace tunsel::cli
