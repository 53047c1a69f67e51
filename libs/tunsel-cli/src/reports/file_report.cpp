/*
 * Gives file reports their common start, the report head plus file and out, and writes a rectangle
 * by its four sides.
 */
#include "tunsel-cli/reports/file_report.h"

namespace tunsel::cli {

Json serialize_file_report_head(const ReportHead& head, const std::string& file,
                                const std::optional<std::string>& out) {
  Json json = serialize_report_head(head);
  json["file"] = file;
  // No output path gives null; the key stays.
  json["out"] = out ? Json(*out) : Json(nullptr);
  return json;
}

Json serialize_rect_ltrb(const Rect& rect) {
  Json out = Json::object();
  out["left"] = rect.x0;
  out["bottom"] = rect.y0;
  out["right"] = rect.x1;
  out["top"] = rect.y1;
  return out;
}

}  // namespace tunsel::cli
