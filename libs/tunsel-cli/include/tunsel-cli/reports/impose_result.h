// The impose report ("tunsel.impose/1") of an imposition run and its cut guide output. The
// layout, source facts and findings come from the imposition engine unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::cli {

using platform::json::Json;

inline constexpr std::string_view kImposeSchema = "tunsel.impose/1";

struct CutGuideOutput {
  std::optional<std::string> out;  // the guide's path; none on a dry run
  bool written = false;            // written together with the imposed PDF
};

struct ImposeReport {
  ReportHead head = ReportHead::of(kImposeSchema);
  std::optional<CutGuideOutput> cut_guide;  // left out when no guide was asked for
  std::string file;
  std::optional<std::string> out;  // null when nothing was written
  bool dry_run = false;
  bool written = false;
  Json request;  // the request text parsed, or null
  std::uint64_t sheet_pages = 0;
  pdf::impose::Layout layout;
  pdf::impose::SourceInfo source;
  std::vector<pdf::impose::ImpositionWarning> findings;
  bool registration_marks = false;
  bool keep_document_settings = false;
  bool original_images = false;
};

Json serialize_cut_guide_output(const CutGuideOutput& output);
Json serialize_impose_report(const ImposeReport& report);

}  // namespace tunsel::cli
