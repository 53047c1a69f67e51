// Pieces shared by the reports of the commands that write a PDF (the PDF fixes, bleed): the
// keys every such report starts with, lists of records, the finding record and the box record.
#pragma once

#include <optional>
#include <string>

#include "platform/geometry/geometry.h"
#include "platform/json/json.h"
#include "tunsel-cli/report.h"

namespace tunsel::cli {

using platform::json::Json;

// A new key-ordered object holding schema, tunsel_version, file and out (null without an
// output path).
Json serialize_file_report_head(const ReportHead& head, const std::string& file,
                                const std::optional<std::string>& out);

// An array of `write(item)` for each item, in order.
template <typename Items, typename Write>
Json serialize_records(const Items& items, Write write) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(write(item));
  return out;
}

// {code, severity, page, message}; "page" is always present (0 for the whole document). For
// any finding record with those four fields.
template <typename FindingRecord>
Json serialize_finding(const FindingRecord& finding) {
  Json out = Json::object();
  out["code"] = finding.code;
  out["severity"] = finding.severity;
  out["page"] = finding.page;
  out["message"] = finding.message;
  return out;
}

// {left, bottom, right, top}.
Json serialize_rect_ltrb(const Rect& rect);

}  // namespace tunsel::cli
