// The cut-lines report "tunsel.cut-lines/1": the die-line candidates of a source with their
// bounds in mm, the ids of the suggested ones, and the stroked length. Keys: schema,
// tunsel_version, file, cut_lines, suggested, stroked_length_mm; a cut line: id, page, suggested,
// confidence, x_mm, y_mm, width_mm, height_mm, stroke_width_mm, layer_names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-pdf/impose/sticker/cut_line_candidates.h"

namespace tunsel::cli {

inline constexpr std::string_view kCutLinesSchema = "tunsel.cut-lines/1";

struct CutLine {
  std::string id;
  std::uint64_t page = 1;
  bool suggested = false;
  std::string confidence;
  double x_mm = 0;
  double y_mm = 0;
  double width_mm = 0;
  double height_mm = 0;
  std::optional<double> stroke_width_mm;  // null when the path has none
  std::vector<std::string> layer_names;
};

struct CutLinesReport {
  ReportHead head = ReportHead::of(kCutLinesSchema);
  std::string file;
  std::vector<CutLine> cut_lines;
  std::vector<std::string> suggested;       // ids, in the order of cut_lines
  std::optional<double> stroked_length_mm;  // null when no length was measured
};

// The candidate's values, unchanged.
CutLine cut_line(const pdf::impose::CutLineCandidate& candidate);

Json serialize_cut_lines_report(const CutLinesReport& report);
Json serialize_cut_line(const CutLine& line);

}  // namespace tunsel::cli
