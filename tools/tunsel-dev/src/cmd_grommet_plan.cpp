// tunsel-dev grommet-plan FILE REQUEST.json [--order WxH] [--mark-stream N]: the planning of
// the marks session on one file, or the mark stream of one page.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "cmd_grommet_input.h"
#include "command.h"
#include "output.h"
#include "tunsel-cli/reports/grommet_inspect_report.h"
#include "tunsel-cli/reports/grommets_report.h"
#include "tunsel-cli/tools/add_grommets.h"
#include "tunsel-grommet/grommet_planning.h"
#include "tunsel-grommet/strict/page_scan.h"

namespace tunsel::dev {
namespace {

using namespace tunsel::grommet;

constexpr std::string_view kUsage =
    "usage: tunsel-dev grommet-plan FILE REQUEST.json [--order WxH] [--mark-stream N]\n"
    "\n"
    "Inspects FILE, matches the size, checks the request and plans the marks; prints\n"
    "{inspection, request, size_match, pages, total_count, warnings, findings}. With\n"
    "--mark-stream N it prints only the raw bytes of page N's mark stream. Errors are the\n"
    "error record with the kebab-case code.\n";

// order and mark_stream stay empty unless given. mark_stream holds the page number as typed,
// counting from 1.
struct Options {
  std::string file;
  std::string request;
  std::optional<SizeMm> order;
  std::optional<std::uint64_t> mark_stream;
};

// An option that needs a value is recognised only when another argument follows it. A trailing
// --order therefore reaches the "--" branch and is answered as an unknown option together with the
// usage text.
std::expected<Options, cli::CliError> parse_options(std::span<const std::string> args) {
  Options options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--order" && i + 1 < args.size()) {
      options.order = parse_order_size(args[++i]);
      if (!options.order) return std::unexpected(invalid_option("--order needs WxH in mm"));
    } else if (args[i] == "--mark-stream" && i + 1 < args.size()) {
      std::uint64_t page = 0;
      const std::string& text = args[++i];
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
      // The whole text has to be a number, so "3a" is refused. Zero is refused because
      // print_mark_stream subtracts 1 from an unsigned value, which would wrap round to a huge
      // index.
      if (ec != std::errc() || end != text.data() + text.size() || page == 0)
        return std::unexpected(invalid_option("--mark-stream needs a page number"));
      options.mark_stream = page;
    } else if (args[i].starts_with("--")) {
      return std::unexpected(invalid_option("unknown option " + args[i], std::string(kUsage)));
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2)
    return std::unexpected(invalid_option("expected FILE and REQUEST.json", std::string(kUsage)));
  options.file = positional[0];
  options.request = positional[1];
  return options;
}

// Prints the stream for one page from the plan already made, scanning that page's content again
// for the closing lines and the p value the stream needs. Errors go out as records, and standard
// output receives the stream bytes alone.
int print_mark_stream(Inspection& inspection, const GrommetPlanning& planning,
                      std::uint64_t page_number) {
  const std::uint64_t index = page_number - 1;
  const auto found = std::find(planning.selected.begin(), planning.selected.end(), index);
  // Two numberings meet here. index is the page's zero-based place in the file, while slot is its
  // place among the selected pages and is what frames and matrices are indexed by. With selected
  // pages {0, 2, 4}, page 3 has index 2 and slot 1.
  const std::size_t slot = static_cast<std::size_t>(found - planning.selected.begin());
  // The test for the end must come first: for a page that was not selected, slot equals the size
  // of selected and must not be used as an index. A selected page can still have an empty frame,
  // which gives the same error.
  if (found == planning.selected.end() || !planning.plan.frames[slot]) {
    return fail_grommet(session_error_record(page_has_no_plan_error(index)));
  }
  const InspectReport& report = inspection.report;
  ContentBudgets budgets;
  // page_records covers the file's pages, so it takes index and not slot.
  auto scan = scan_page_content(*inspection.document, report.page_records[index], budgets);
  if (!scan) return fail_grommet(session_error_record(scan.error()));
  // A scan can succeed and still carry a result that describes broken content. The error is then
  // given the page number counted from 1, as the user typed it.
  if (scan->result) {
    if (auto broken = broken_content_error(*scan->result)) {
      return fail_grommet(
          session_error_record(StrictError::with_number(*broken, "page", page_number)));
    }
  }
  const FramePlan& frame = *planning.plan.frames[slot];
  const std::string comment =
      write_marks_comment(report.base_length, planning.request, report.mark_color);
  const std::string stream =
      write_mark_stream(comment, scan->plan.closing_lines, scan->plan.p, planning.matrices[slot],
                        frame.marks_mm, planning.request.mark_diameter_mm, report.mark_color);
  // Written by length and without a final newline, so the output is exactly the bytes of the
  // stream.
  std::fwrite(stream.data(), 1, stream.size(), stdout);
  return 0;
}

// The order size is used three times, for the inspection, the plan and the size match, and each
// must get the same value for the printed parts to agree.
int run(std::span<const std::string> args) {
  auto options = parse_options(args);
  if (!options) return fail_with(options.error());
  auto loaded = load_grommet_request(options->request);
  if (!loaded) return fail_with(loaded.error());
  auto inspection = inspect_file(options->file, options->order);
  // Inspection errors are StrictErrors and need converting to the grommet record; planning errors
  // further down already have that form.
  if (!inspection) return fail_grommet(session_error_record(inspection.error()));
  const InspectReport& report = inspection->report;
  auto planning =
      plan_grommet_marks(report, std::move(loaded->request), options->order, loaded->given);
  if (!planning) return fail_grommet(planning.error());
  if (options->mark_stream) return print_mark_stream(*inspection, *planning, *options->mark_stream);

  std::vector<SizeMm> orders;
  if (options->order) orders.push_back(*options->order);
  std::vector<Issue> issues;
  // Inspection warnings cover the whole file, so only those that apply to the selected pages and
  // the order size are kept. The plan's own issues follow them, which fixes the order in the
  // printed list.
  for (const Issue& warning : report.warnings) {
    if (warning_applies_to_pages(warning, report, orders, planning->selected))
      issues.push_back(warning);
  }
  issues.insert(issues.end(), planning->plan.issues.begin(), planning->plan.issues.end());

  const GrommetRequest& request = planning->request;
  const cli::GrommetSizeMatch size_match =
      cli::grommet_size_match_record(report, request, options->order);
  cli::Json findings = cli::Json::array();
  for (const auto& finding : planning->findings)
    findings.push_back(cli::serialize_grommet_finding(finding));
  cli::Json pages = cli::Json::array();
  for (const auto& page : cli::report_pages(planning->plan, planning->selected))
    pages.push_back(cli::serialize_grommet_page(page));
  cli::Json warnings = cli::Json::array();
  for (const auto& warning : cli::report_warnings(issues))
    warnings.push_back(cli::serialize_grommet_warning(warning));

  // Filled only after every part has been built; the moved arrays are not used again.
  cli::Json out = cli::Json::object();
  out["inspection"] = cli::serialize_grommet_inspect_report(report);
  out["request"] = cli::serialize_grommet_request_value(request);
  out["size_match"] = cli::serialize_grommet_size_match(size_match);
  out["pages"] = std::move(pages);
  out["total_count"] = planning->plan.total_count;
  out["warnings"] = std::move(warnings);
  out["findings"] = std::move(findings);
  return print_json(out);
}

const CommandRegistration registration{
    Command{"grommet-plan", "plan the grommet marks of a PDF for a request", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
