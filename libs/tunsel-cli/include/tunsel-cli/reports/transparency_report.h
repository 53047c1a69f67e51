// The transparency report ("tunsel.transparency/1"): where a PDF's transparency can change
// colours on some RIPs, per page and form group, the findings and, when something is more than
// informational, the two command lines of the fix.
#pragma once

#include <optional>
#include <string>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-pdf/transparency/transparency_scan.h"

namespace tunsel::cli {

using platform::json::Json;

struct TransparencyReport {
  ReportHead head = ReportHead::of("tunsel.transparency/1");
  std::string file;                         // the input path as given
  std::optional<std::string> cmyk_profile;  // the profile path the check was given
  pdf::TransparencyAnalysis analysis;
};

// IN with "-fixed.pdf" in place of its extension, in the same folder.
std::string default_fixed_path(const std::string& in);

// "not-set", "cmyk", "rgb", "gray" or "other".
std::string blending_space_code(const pdf::BlendingSpace& space);
std::string object_reference_text(const platform::pdf::ObjectId& id);  // "12 0 R"

Json serialize_transparency_report(const TransparencyReport& report);
Json serialize_transparency_page(const pdf::TransparencyPageInfo& page);
Json serialize_image_json(const pdf::TransparencyImageInfo& image);
Json serialize_form_group_json(const pdf::FormGroupInfo& group);
// The argv of the fix: `tunsel fix-transparency IN --out OUT`, and with `preblend` the
// pre-blend switch and the CMYK profile when there is one.
Json serialize_next_step_argv(const TransparencyReport& report, bool preblend);

}  // namespace tunsel::cli
