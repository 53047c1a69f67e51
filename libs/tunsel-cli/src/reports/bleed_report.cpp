/*
 * Turns the results of a bleed run into a JSON report. serialize_bleed_report writes the file head
 * and the run flags, then hands the same object to serialize_bleed_summary, which adds its keys
 * beside them and not in a nested object. Pages, and the edges within each page, are serialized
 * from there.
 */
#include "tunsel-cli/reports/bleed_report.h"

#include "tunsel-cli/reports/file_report.h"

namespace tunsel::cli {

std::string_view bleed_method_name(pdf::BleedMethod method) {
  switch (method) {
    case pdf::BleedMethod::Auto: return "auto";
    case pdf::BleedMethod::Fill: return "fill";
    // A value other than Auto and Fill is reported as "mirror", so a new method needs its own case
    // here.
    default: return "mirror";
  }
}

Json serialize_bleed_edge(const pdf::BleedEdge& edge) {
  Json out = Json::object();
  out["edge"] = edge.edge;
  out["code"] = edge.code;
  out["reused_mm"] = edge.reused_mm;
  out["generated_mm"] = edge.generated_mm;
  out["width_px"] = edge.width_px;
  out["height_px"] = edge.height_px;
  return out;
}

Json serialize_bleed_page(const pdf::BleedPage& page) {
  Json out = Json::object();
  out["page"] = page.page;
  out["changed"] = page.changed;
  out["isolated_artwork"] = page.isolated_artwork;
  out["preserved_appearances"] = page.preserved_appearances;
  out["trim_box"] = serialize_rect_ltrb(page.trim_box);
  out["bleed_box"] = serialize_rect_ltrb(page.bleed_box);
  out["user_unit"] = page.user_unit;
  out["rotate"] = page.rotate;
  out["colorants"] =
      serialize_records(page.colorants, [](const std::string& name) { return Json(name); });
  out["edges"] = serialize_records(page.edges, serialize_bleed_edge);
  return out;
}

// Writes into the caller's object: a key set here replaces one of the same name that the caller
// has already set.
void serialize_bleed_summary(const pdf::BleedSummary& summary, Json& out) {
  out["mm"] = summary.mm;
  out["dpi"] = summary.dpi;
  out["context_mm"] = summary.context_mm;
  out["method"] = std::string(bleed_method_name(summary.method));
  out["mirror_gate"] = summary.mirror_gate;
  out["changed"] = summary.changed;
  out["original_bytes"] = summary.original_bytes;
  out["pages"] = serialize_records(summary.pages, serialize_bleed_page);
  out["findings"] = serialize_records(summary.findings, serialize_finding<pdf::BleedFinding>);
}

Json serialize_bleed_report(const BleedReport& report) {
  Json out = serialize_file_report_head(ReportHead::of(kBleedSchema), report.file, report.out);
  out["dry_run"] = report.dry_run;
  out["written"] = report.written;
  serialize_bleed_summary(report.summary, out);
  return out;
}

}  // namespace tunsel::cli
