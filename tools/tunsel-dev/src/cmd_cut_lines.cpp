// tunsel-dev cut-lines SOURCE: every field of the die-line candidates of a PDF, and the stroked
// length of a PDF or EPS file.
#include "command.h"
#include "output.h"
#include "tunsel-cli/reports/cut_lines_report.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/find_cut_lines.h"
#include "tunsel-pdf/impose/sticker/cut_line_candidates.h"
#include "tunsel-pdf/impose/sticker/stroked_length.h"

namespace tunsel::dev {
namespace {

using platform::json::Json;

// Reads one PDF or EPS source, collects its die-line candidates and its stroked length, and prints
// both as one JSON object. The kind of source is settled once and steers both steps: the candidate
// finder runs for a PDF alone, the length reader for either kind. An unreadable file or a failed
// candidate search ends the command, while a length that cannot be had is still a normal result.
constexpr std::string_view kUsage =
    "usage: tunsel-dev cut-lines SOURCE\n"
    "\n"
    "Prints the die-line candidates of a PDF with every field the finder gives, and the\n"
    "stroked length in mm (null when none is measured). An EPS file has no candidates.\n";

// The report's cut line, then what only the finder knows.
Json candidate_json(const pdf::impose::CutLineCandidate& c) {
  Json out = cli::serialize_cut_line(cli::cut_line(c));
  out["form_names"] = c.form_names;
  out["path_data"] = c.path_data;
  out["box_width_mm"] = c.box_width_mm;
  out["box_height_mm"] = c.box_height_mm;
  out["operation_index"] = c.operation_index;
  return out;
}

int run(std::span<const std::string> args) {
  // The size test comes first, so args[0] is not touched when no argument was given.
  if (args.size() != 1 || args[0].starts_with("--")) {
    return fail_with(invalid_option("expected exactly one SOURCE", std::string(kUsage)));
  }
  const std::string& path = args[0];
  auto bytes = cli::read_tool_input(path);
  if (!bytes) return fail_with(bytes.error());
  const bool eps = cli::is_eps_source(path, *bytes);
  // Starts as an empty array, so an EPS source still prints `candidates` as [] instead of leaving
  // the key out.
  Json candidates = Json::array();
  if (!eps) {
    auto found = pdf::impose::collect_pdf_cut_paths_checked(*bytes);
    if (!found)
      return fail_with(cli_error(found.error().code, path + ": " + found.error().message));
    for (const auto& c : *found) candidates.push_back(candidate_json(c));
  }
  auto length = pdf::impose::read_cut_line_source(*bytes, eps ? "eps" : "pdf");
  Json out = Json::object();
  out["candidates"] = std::move(candidates);
  out["stroked_length_mm"] = length ? Json(*length) : Json(nullptr);
  return print_json(out);
}

const CommandRegistration registration{Command{
    "cut-lines", "list the die-line candidates and the stroked length of a source", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
