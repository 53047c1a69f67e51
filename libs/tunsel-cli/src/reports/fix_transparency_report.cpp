/*
 * Serializes the changes and skips of a transparency fix into one report, below the shared file
 * head.
 */
#include "tunsel-cli/reports/fix_transparency_report.h"

#include <utility>

#include "tunsel-cli/reports/file_report.h"
#include "tunsel-cli/reports/transparency_report.h"

namespace tunsel::cli {

Json serialize_change_json(const pdf::FixChange& change) {
  Json out = Json::object();
  out["code"] = change.code;
  // A change without a page still has the key, as null, while a missing object leaves its key out.
  out["page"] = change.page ? Json(*change.page) : Json(nullptr);
  if (change.object) out["object"] = object_reference_text(*change.object);
  out["message"] = change.message;
  return out;
}

Json serialize_skip_json(const pdf::FixSkip& skip) {
  Json out = Json::object();
  out["code"] = skip.code;
  out["page"] = skip.page;
  if (skip.object) out["object"] = object_reference_text(*skip.object);
  out["message"] = skip.message;
  return out;
}

Json serialize_fix_transparency_report(const FixTransparencyReport& report) {
  Json out = serialize_file_report_head(report.head, report.file, report.out);
  out["dry_run"] = report.dry_run;
  out["written"] = report.written;
  // Derived from the list: with no changes it is false, even when skipped has entries.
  out["changed"] = !report.changes.empty();
  out["changes"] = serialize_records(report.changes, serialize_change_json);
  out["skipped"] = serialize_records(report.skipped, serialize_skip_json);
  out["at_risk_before"] = report.at_risk_before;
  // null means that no count after the fix is given, which is not the same as 0.
  out["at_risk_after"] = report.at_risk_after ? Json(*report.at_risk_after) : Json(nullptr);
  return out;
}

}  // namespace tunsel::cli
