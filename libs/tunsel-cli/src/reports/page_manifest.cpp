/*
 * Provides the records and JSON that several reports share: colorants, warnings, coverage, timings
 * and the page manifest that combines them. colorant_records and warning_records copy the recorded
 * data into plain structs, and the serialize functions turn those into JSON. The SingleForm
 * argument travels from the page manifest to each colorant and decides how the single-precision
 * CMYK values are written; the other numbers are not affected by it.
 */
#include "tunsel-cli/reports/page_manifest.h"

#include "platform/json/writer.h"

namespace tunsel::cli {

std::vector<ColorantJson> colorant_records(const ColorantTable& colorants) {
  std::vector<ColorantJson> out;
  out.reserve(colorants.size());
  for (const Colorant& c : colorants.colorants()) {
    // The file is left unset here, so the file key stays out of the JSON unless a caller fills it
    // in later.
    out.push_back(ColorantJson{c.name, std::nullopt, c.spot, c.cmyk});
  }
  return out;
}

std::vector<WarningJson> warning_records(const RecordWarningSet& warnings) {
  std::vector<WarningJson> out;
  for (const RecordWarning w : warnings.codes()) {
    out.push_back(WarningJson{std::string(code_string(w)), std::string(message(w))});
  }
  return out;
}

Json serialize_colorant_json(const ColorantJson& colorant, SingleForm singles) {
  Json out = Json::object();
  out["name"] = colorant.name;
  if (colorant.file) out["file"] = *colorant.file;
  out["kind"] = colorant.spot ? "spot" : "process";
  Json cmyk = Json::array();
  for (const float v : colorant.cmyk) {
    // Widening a float to double keeps its exact value, so a single-precision 0.1 turns into about
    // 0.10000000149 and may print with all those digits. The Shortest form goes through
    // single_for_file instead.
    cmyk.push_back(singles == SingleForm::Shortest ? platform::json::single_for_file(v)
                                                   : static_cast<double>(v));
  }
  out["cmyk"] = std::move(cmyk);
  return out;
}

Json serialize_coverage_json(const CoverageJson& coverage) {
  Json out = Json::object();
  out["name"] = coverage.name;
  out["mean"] = coverage.mean;
  out["area"] = coverage.area;
  return out;
}

Json serialize_warning_json(const WarningJson& warning) {
  Json out = Json::object();
  out["code"] = warning.code;
  out["message"] = warning.message;
  return out;
}

Json serialize_warnings(const std::vector<WarningJson>& warnings) {
  Json out = Json::array();
  for (const WarningJson& w : warnings) out.push_back(serialize_warning_json(w));
  return out;
}

Json serialize_timings(const Timings& timings) {
  Json out = Json::object();
  out["record"] = timings.record;
  out["render"] = timings.render;
  return out;
}

Json serialize_page_manifest(const PageManifest& page, SingleForm singles) {
  Json out = Json::object();
  out["page"] = page.page;
  out["dpi"] = page.dpi;
  out["width_px"] = page.width_px;
  out["height_px"] = page.height_px;
  out["width_pt"] = page.width_pt;
  out["height_pt"] = page.height_pt;
  // dir and composite are left out when unset instead of written as null. The manifest file relies
  // on this: file_form clears dir to drop the key.
  if (page.dir) out["dir"] = *page.dir;
  if (page.composite) out["composite"] = *page.composite;
  Json colorants = Json::array();
  for (const ColorantJson& c : page.colorants) {
    colorants.push_back(serialize_colorant_json(c, singles));
  }
  out["colorants"] = std::move(colorants);
  Json coverage = Json::array();
  for (const CoverageJson& c : page.coverage) coverage.push_back(serialize_coverage_json(c));
  out["coverage"] = std::move(coverage);
  out["max_total_ink"] = page.max_total_ink;
  out["total_ink_limit"] = page.total_ink_limit;
  out["area_over_limit"] = page.area_over_limit;
  out["overprint"] = page.overprint;
  out["warnings"] = serialize_warnings(page.warnings);
  out["timings_ms"] = serialize_timings(page.timings_ms);
  return out;
}

}  // namespace tunsel::cli
