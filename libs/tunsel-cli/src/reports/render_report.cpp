/*
 * Builds the manifest of a rendered separation page and writes the render report as JSON.
 * separation_page_manifest joins what was recorded from the page with what rendering it gave:
 * sizes in points come from the recording, sizes in pixels from the result.
 * serialize_render_report then writes the collected manifests in order.
 */
#include "tunsel-cli/reports/render_report.h"

namespace tunsel::cli {

Json serialize_render_report(const RenderReport& report) {
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  if (report.out) out["out"] = *report.out;
  Json pages = Json::array();
  for (const PageManifest& page : report.pages) pages.push_back(serialize_page_manifest(page));
  out["pages"] = std::move(pages);
  return out;
}

PageManifest separation_page_manifest(std::uint64_t page, double dpi, const RecordedPage& recorded,
                                      const SeparationPageResult& result, bool overprint,
                                      const Timings& timings) {
  PageManifest out;
  out.page = page;
  out.dpi = dpi;
  out.width_px = result.width;
  out.height_px = result.height;
  out.width_pt = recorded.width_pt;
  out.height_pt = recorded.height_pt;
  if (result.composite_path) out.composite = result.composite_path->filename().string();
  out.colorants = colorant_records(recorded.colorants);
  // Files belong to colorants by position, so both lists must have the same order. With 5
  // colorants and 4 files the fifth gets no file name here.
  for (std::size_t i = 0; i < out.colorants.size() && i < result.files.size(); ++i) {
    out.colorants[i].file = result.files[i].file_name;
  }
  out.coverage = result.coverage;
  out.max_total_ink = result.max_total_ink;
  out.total_ink_limit = result.total_ink_limit;
  out.area_over_limit = result.area_over_limit;
  out.overprint = overprint;
  // A copy, because the recording is const and the render warnings are merged in.
  RecordWarningSet warnings = recorded.warnings;
  warnings.merge(result.render_warnings);
  out.warnings = warning_records(warnings);
  out.timings_ms = timings;
  return out;
}

}  // namespace tunsel::cli
