#include "tunsel-cli/reports/bleed_report.h"

namespace tunsel::cli {

std::string_view bleed_method_name(pdf::BleedMethod method) {
  switch (method) {
    case pdf::BleedMethod::Auto: return "auto";
    case pdf::BleedMethod::Fill: return "fill";
    default: return "mirror";
  }
}

Json serialize_rect_ltrb(const Rect& rect) {
  Json out = Json::object();
  out["left"] = rect.x0;
  out["bottom"] = rect.y0;
  out["right"] = rect.x1;
  out["top"] = rect.y1;
  return out;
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

Json serialize_bleed_finding(const pdf::BleedFinding& finding) {
  Json out = Json::object();
  out["code"] = finding.code;
  out["severity"] = finding.severity;
  out["page"] = finding.page;
  out["message"] = finding.message;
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
  Json colorants = Json::array();
  for (const std::string& name : page.colorants) colorants.push_back(name);
  out["colorants"] = std::move(colorants);
  Json edges = Json::array();
  for (const pdf::BleedEdge& edge : page.edges) edges.push_back(serialize_bleed_edge(edge));
  out["edges"] = std::move(edges);
  return out;
}

void serialize_bleed_summary(const pdf::BleedSummary& summary, Json& out) {
  out["mm"] = summary.mm;
  out["dpi"] = summary.dpi;
  out["context_mm"] = summary.context_mm;
  out["method"] = std::string(bleed_method_name(summary.method));
  out["mirror_gate"] = summary.mirror_gate;
  out["changed"] = summary.changed;
  out["original_bytes"] = summary.original_bytes;
  Json pages = Json::array();
  for (const pdf::BleedPage& page : summary.pages) pages.push_back(serialize_bleed_page(page));
  out["pages"] = std::move(pages);
  Json findings = Json::array();
  for (const pdf::BleedFinding& f : summary.findings)
    findings.push_back(serialize_bleed_finding(f));
  out["findings"] = std::move(findings);
}

Json serialize_bleed_report(const BleedReport& report) {
  Json out = serialize_report_head(ReportHead::of(kBleedSchema));
  out["file"] = report.file;
  out["out"] = report.out ? Json(*report.out) : Json(nullptr);
  out["dry_run"] = report.dry_run;
  out["written"] = report.written;
  serialize_bleed_summary(report.summary, out);
  return out;
}

}  // namespace tunsel::cli
