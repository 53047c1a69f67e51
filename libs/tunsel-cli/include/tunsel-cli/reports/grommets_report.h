// The grommets report ("tunsel.grommets/1") and its records, with snake_case keys: the request
// echo, the facts of the input, the size match, the marks per page, the warnings and findings,
// and the byte lengths of the kept input, the appended update and the output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-grommet/mark_plan.h"
#include "tunsel-grommet/size_match.h"

namespace tunsel::cli {

using platform::json::Json;

inline constexpr std::string_view kGrommetsSchema = "tunsel.grommets/1";

struct GrommetSizeMatch {
  std::string state;  // kebab-case
  double scale = 1;
  std::uint8_t quarter_turns = 0;
  bool turn_ambiguous = false;
  grommet::SizeMm file_size_mm;
  std::optional<grommet::SizeMm> order_size_mm;
  std::optional<double> margin_mm;
};

struct GrommetPage {
  std::uint64_t page = 0;  // counted from 1
  std::uint64_t count = 0;
  std::vector<grommet::PointMm> marks_mm;
  bool mirrored = false;
};

struct GrommetWarning {
  std::string code;  // kebab-case
  Json values = Json::object();
};

struct GrommetsReport {
  ReportHead head = ReportHead::of(kGrommetsSchema);
  std::string file;
  std::optional<std::string> out;
  bool dry_run = false;
  bool written = false;
  Json request;  // the echo, or null
  std::string pdf_version;
  std::uint64_t page_count = 0;
  std::string mark_color;
  GrommetSizeMatch size_match;
  bool replaced_earlier_marks = false;
  std::vector<GrommetPage> pages;
  std::uint64_t total_count = 0;
  std::vector<GrommetWarning> warnings;
  std::vector<grommet::GrommetFinding> findings;
  std::uint64_t base_length = 0;
  std::uint64_t tail_length = 0;
};

Json serialize_grommets_report(const GrommetsReport& report);
// state, scale, quarter_turns, turn_ambiguous, file_size_mm [w, h], order_size_mm, margin_mm.
Json serialize_grommet_size_match(const GrommetSizeMatch& match);
// page, count, marks_mm [[x, y], ...], mirrored.
Json serialize_grommet_page(const GrommetPage& page);
Json serialize_grommet_warning(const GrommetWarning& warning);
Json serialize_grommet_finding(const grommet::GrommetFinding& finding);
// The request echo (camelCase keys).
Json serialize_grommet_request_value(const grommet::GrommetRequest& request);

// The report's warnings: each issue's code in kebab-case, in order, dropping an issue equal in
// code and values to one already listed.
std::vector<GrommetWarning> report_warnings(std::span<const grommet::Issue> issues);
// One entry per planned frame that holds marks; `pages` maps a frame's slot to its page index.
std::vector<GrommetPage> report_pages(const grommet::GrommetPlan& plan,
                                      std::span<const std::uint64_t> pages);

}  // namespace tunsel::cli
