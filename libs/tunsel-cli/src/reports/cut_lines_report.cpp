/*
 * Copies a cut line candidate into the report's own record, and writes such records, in their
 * given order, as JSON below the report head.
 */
#include "tunsel-cli/reports/cut_lines_report.h"

namespace tunsel::cli {

CutLine cut_line(const pdf::impose::CutLineCandidate& c) {
  // The fields are set by position, so this order must match the one in CutLine; two swapped
  // fields of the same type would still compile.
  return CutLine{c.id,   c.page,     c.suggested, c.confidence,      c.x_mm,
                 c.y_mm, c.width_mm, c.height_mm, c.stroke_width_mm, c.layer_names};
}

Json serialize_cut_line(const CutLine& line) {
  Json out = Json::object();
  out["id"] = line.id;
  out["page"] = line.page;
  out["suggested"] = line.suggested;
  out["confidence"] = line.confidence;
  out["x_mm"] = line.x_mm;
  out["y_mm"] = line.y_mm;
  out["width_mm"] = line.width_mm;
  out["height_mm"] = line.height_mm;
  // A missing width becomes null, so the key is there either way.
  out["stroke_width_mm"] = line.stroke_width_mm ? Json(*line.stroke_width_mm) : Json(nullptr);
  out["layer_names"] = line.layer_names;
  return out;
}

Json serialize_cut_lines_report(const CutLinesReport& report) {
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  Json lines = Json::array();
  for (const CutLine& line : report.cut_lines) lines.push_back(serialize_cut_line(line));
  out["cut_lines"] = std::move(lines);
  out["suggested"] = report.suggested;
  out["stroked_length_mm"] =
      report.stroked_length_mm ? Json(*report.stroked_length_mm) : Json(nullptr);
  return out;
}

}  // namespace tunsel::cli
