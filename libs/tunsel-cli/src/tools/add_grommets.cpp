/*
 * Adds grommet marks to a banner PDF and reports where they went, as a function and as a tool.
 * run_add_grommets works on one request text, either given whole or built from the single options,
 * so both go through the same reader. The session result holds the plans and the bytes to append;
 * the output is written from it, and grommets_report_from_session builds the report from the same
 * result. The order size travels beside the request, because it also counts when a full request is
 * given.
 */
#include "tunsel-cli/tools/add_grommets.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/json/request_reader.h"
#include "platform/json/writer.h"
#include "tools/writing_arguments.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/output_rules.h"
#include "tunsel-cli/tools/tool_arm_support.h"
#include "tunsel-cli/tools/tool_catalogue.h"
#include "tunsel-cli/tools/tool_rows.h"
#include "tunsel-grommet/document_checks.h"
#include "tunsel-grommet/grommet_output.h"
#include "tunsel-grommet/grommet_planning.h"
#include "tunsel-grommet/grommet_request_reader.h"

namespace tunsel::cli {
namespace {

// The first text is the spelling callers use, the second the camel-case one for the request.
// built_grommet_request writes pages and frame unchanged, so the request spelling must already be
// in the options.
constexpr TextChoice kPageChoices[] = {
    {"all", "all"}, {"mirror-even", "mirrorEven"}, {"first", "first"}};
constexpr TextChoice kFrameChoices[] = {{"file", "file"}, {"order-centered", "orderCentered"}};

// The numbers read with a leading * have a default in the argument table. Scale, quarter turns and
// frame have none: they stay empty when not given, and the size match settles them.
GrommetToolOptions grommet_options(const ToolArguments& arguments) {
  GrommetToolOptions options;
  options.request = arguments.text("request");
  if (auto edges = arguments.texts("edges")) options.edges = std::move(*edges);
  options.spacing_mm = *arguments.number("spacing_mm");
  options.inset_mm = *arguments.number("inset_mm");
  options.start_mm = *arguments.number("start_mm");
  options.end_mm = *arguments.number("end_mm");
  options.diameter_mm = *arguments.number("diameter_mm");
  if (auto pages = arguments.text("pages")) options.pages = std::move(*pages);
  if (auto order = arguments.size("order_size_mm"))
    options.order_size_mm = grommet::SizeMm{order->first, order->second};
  options.scale = arguments.number("scale");
  // Capped before the cast to 8 bits, which would otherwise wrap: 256 would become 0, a valid
  // turn. As 255 it stays outside the range of 0 to 3.
  if (auto turns = arguments.count("quarter_turns"))
    options.quarter_turns = static_cast<std::uint8_t>(std::min<std::uint64_t>(*turns, 255));
  options.frame = arguments.text("frame");
  options.dry_run = arguments.flag("dry_run");
  return options;
}

// The session's message with the input path in front, unless it already begins with it.
std::string with_path(const std::string& path, const std::string& message) {
  if (message.starts_with(path)) return message;
  return path + ": " + message;
}

}  // namespace

// Writes the options as a request text, so that they pass through the same reader as a request
// given whole. Empty optional values leave their key out, since given_flags is later taken from
// this same text.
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
  // The order size goes into the request only together with a frame. Without a frame it still
  // reaches the session, as a separate argument of run_grommet_command.
  if (options.frame && options.order_size_mm) {
    Json size = Json::object();
    size["width"] = options.order_size_mm->width;
    size["height"] = options.order_size_mm->height;
    request["orderSizeMm"] = std::move(size);
  }
  return platform::json::write_compact(request);
}

// Puts the outcome of the size comparison next to the request's scale and turns. An order size in
// the request wins; the one passed separately fills in only when the request has none.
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

// Builds the report from the session result; it opens no file itself. written_out must be empty
// unless the output was really written, because it sets both out and written.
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
  // The plans are optional; without them the report's pages are not filled in. The numbers start
  // at 0, one per frame: three frames give 0, 1, 2, so the report covers every planned page.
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

// Checks the paths, reads the request, runs the session and writes last. Session errors get the
// input path in front and request errors the word "request", which tells a caller where to look.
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
  // A given request replaces all the mark options; only order_size_mm is still passed on below.
  const std::string text = options.request ? *options.request : built_grommet_request(options);
  const platform::json::RequestDocument document(text);
  auto request = document.read(grommet::grommet_request_from_value);
  if (!request)
    return std::unexpected(tool_failure("invalid-request", "request: " + request.error().message));
  // Must come after the successful read, because the root is dereferenced without a test.
  const grommet::GivenFlags given = grommet::given_flags(*document.root());

  // The request is moved away here, so the report takes it from result.request.
  auto result =
      grommet::run_grommet_command(path, std::move(*request), options.order_size_mm, given);
  if (!result)
    return std::unexpected(
        tool_failure(result.error().code, with_path(path, result.error().message)));
  // A dry run with an output path goes through the same checks but writes nothing, and the report
  // then shows no output path. Findings in the result do not stop the write; only an error does.
  const bool write = out && !options.dry_run;
  if (write) {
    if (auto written = grommet::write_grommet_output(*result, *out); !written)
      return std::unexpected(tool_failure(written.error().code, written.error().message));
  }
  return grommets_report_from_session(path, write ? out : std::nullopt, options.dry_run, *result,
                                      options.order_size_mm);
}

namespace {

Json call_add_grommets(const ToolArguments& arguments) {
  return command_tool_result(
      run_add_grommets(*arguments.text("path"), arguments.text("out"), grommet_options(arguments)),
      serialize_grommets_report);
}

constexpr TextChoice kEdges[] = {
    {"top", "top"}, {"right", "right"}, {"bottom", "bottom"}, {"left", "left"}};

// Row order and shown order differ: shown_at puts path first and out second, though they are the
// last rows. The defaults 500, 20, 0, 0 and 6 in the number rows are the values grommet_options
// dereferences when a caller leaves them out.
constexpr ToolArgument kArguments[] = {
    {.name = "request",
     .kind = ArgumentKind::Request,
     .shown_at = 3,
     .type = "object",
     .description = "A full request in Dunvey's shape (edges, spacingMm, insetMm, startMm, "
                    "endMm, scale, quarterTurns, pages, frame, markDiameterMm; see "
                    "docs/agents.md). When it is given, the mark arguments below are not used "
                    "(order_size_mm still is)."},
    {.name = "edges",
     .kind = ArgumentKind::ChoiceList,
     .shown_at = 4,
     .type = "array",
     .description = "The edges with grommets: \"top\", \"right\", \"bottom\", \"left\". "
                    "Default: all.",
     .choices = kEdges,
     .expected = "an array of top, right, bottom and left"},
    number_row("spacing_mm", 5,
               "The largest distance between grommet centers in mm (25 or more). Default: "
               "500.",
               500),
    number_row("inset_mm", 6,
               "From the finished edge to the grommet centers in mm: 20 with a hem, 15 "
               "without. Default: 20.",
               20),
    number_row("start_mm", 7, "From the first corner to the first grommet in mm. Default: 0.", 0),
    number_row("end_mm", 8, "From the last corner to the last grommet in mm. Default: 0.", 0),
    number_row("diameter_mm", 9, "The mark diameter in mm. Default: 6.", 6),
    {.name = "pages",
     .kind = ArgumentKind::Choice,
     .shown_at = 10,
     .type = "string",
     .description = "The pages with marks. mirror-even mirrors pages 2, 4, 6 ... (the back of a "
                    "double-sided banner). Default: all.",
     .keywords = kShowEnum,
     .choices = kPageChoices,
     .expected = "all, mirror-even or first"},
    {.name = "order_size_mm",
     .kind = ArgumentKind::SizePair,
     .shown_at = 11,
     .type = "array",
     .description = "The finished order size [width, height] in mm. The page is compared with "
                    "it, and a file drawn at a scale (1:10), turned, or with a margin is found."},
    number_row("scale", 12, "The file scale: 10 means 1:10. Default: from the size match."),
    count_row("quarter_turns", 13,
              "Clockwise quarter turns from the order to the file (0 to 3). Default: from "
              "the size match."),
    {.name = "frame",
     .kind = ArgumentKind::Choice,
     .shown_at = 14,
     .type = "string",
     .description = "Plan on the finished page, or on the order size in its middle. Default: "
                    "from the size match.",
     .keywords = kShowEnum,
     .choices = kFrameChoices,
     .expected = "file or order-centered"},
    shared_dry_run(15, "Report the marks, but write nothing. Default: false."),
    shared_out(2, "The marked PDF file. Must differ from path. Not needed with dry_run."),
    {.name = "path",
     .kind = ArgumentKind::Path,
     .shown_at = 1,
     .type = "string",
     .description = "The banner PDF file.",
     .required = true},
};

}  // namespace

// The names in kArguments must match the texts used in grommet_options and call_add_grommets. A
// renamed row would leave, for example, spacing_mm without a value there.
constexpr ToolTable add_grommets_tool{
    .name = "add_grommets",
    .title = "Add grommet marks to a banner",
    .description =
        "Adds grommet marks (yellow circles with a black outline) along the edges of a banner "
        "PDF as an incremental update: the input bytes stay as they are, the marks are appended, "
        "and the result goes to a new file. Give order_size_mm to find a file drawn at a scale or "
        "turned. Returns the mark centers of each page in mm, the size match, warnings and "
        "findings. Use dry_run first, then render_preview on the output.",
    .read_only = false,
    .arguments = kArguments,
    .run = call_add_grommets};

}  // namespace tunsel::cli
