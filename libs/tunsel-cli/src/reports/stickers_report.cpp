/*
 * Reads the sheet data back from the manifest among the sticker output files and writes the
 * stickers report as JSON. sticker_sheet_summaries finds the manifest, and summary_of turns each
 * sheet entry into a record, with fallbacks for what is missing or has the wrong type. The records
 * travel in the report, and serialize_stickers_report writes them through serialize_summary. An
 * unusable manifest gives an empty list, not an error.
 */
#include "tunsel-cli/reports/stickers_report.h"

namespace tunsel::cli {

namespace {

// An entry that is not an object still gives a record with the default values, so there is one
// record per sheet entry.
StickerSheetSummary summary_of(const Json& entry) {
  StickerSheetSummary s;
  if (!entry.is_object()) return s;
  // Takes only whole numbers without a minus sign or decimal point: -1 or 2.0 in the manifest
  // gives the fallback.
  auto count = [&](const char* key, std::uint64_t fallback) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : fallback;
  };
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = entry.find(key);
    if (it != entry.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
  };
  auto number = [&](const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  s.index = count("index", 0);
  s.print_file = text("printFile").value_or("");
  s.cut_file = text("cutFile").value_or("");
  // Stays optional, unlike the two files above, so serialize_summary can leave the key out when
  // there is none.
  s.print_cut_file = text("printCutFile");
  s.repeat_count = count("repeatCount", 1);
  s.placements = count("placementCount", 0);
  s.width_mm = number("exportWidthMm");
  // The manifest calls this the export height; the report calls it the length.
  s.length_mm = number("exportHeightMm");
  s.utilization_percent = number("utilizationPercent");
  return s;
}

Json serialize_finding(const pdf::impose::StickerFinding& f) {
  Json out = Json::object();
  out["code"] = f.code;
  out["severity"] = f.severity;
  out["files"] = f.files;
  out["message"] = f.message;
  return out;
}

Json serialize_summary(const StickerSheetSummary& s) {
  Json out = Json::object();
  out["index"] = s.index;
  out["print_file"] = s.print_file;
  out["cut_file"] = s.cut_file;
  if (s.print_cut_file) out["print_cut_file"] = *s.print_cut_file;
  out["repeat_count"] = s.repeat_count;
  out["placements"] = s.placements;
  out["width_mm"] = s.width_mm;
  out["length_mm"] = s.length_mm;
  out["utilization_percent"] = s.utilization_percent;
  return out;
}

}  // namespace

std::vector<StickerSheetSummary> sticker_sheet_summaries(
    std::span<const pdf::impose::StickerOutputFile> files) {
  std::vector<StickerSheetSummary> out;
  for (const auto& file : files) {
    if (file.path != "manifest.json") continue;
    // The last argument turns off exceptions: broken JSON gives a discarded value, which is not an
    // object and so ends in the empty list below.
    const Json manifest = Json::parse(file.bytes.begin(), file.bytes.end(), nullptr, false);
    if (!manifest.is_object()) return out;
    auto sheets = manifest.find("sheets");
    if (sheets == manifest.end() || !sheets->is_array()) return out;
    for (const Json& entry : *sheets) out.push_back(summary_of(entry));
    return out;
  }
  return out;
}

Json serialize_stickers_report(const StickersReport& report) {
  Json out = serialize_report_head(report.head);
  out["files"] = report.files;
  out["out_dir"] = report.out_dir ? Json(*report.out_dir) : Json(nullptr);
  out["dry_run"] = report.dry_run;
  out["written"] = report.written;
  out["request"] = report.request;
  out["item_count"] = report.item_count;
  out["media_width_mm"] = report.media_width_mm;
  out["sheet_count"] = report.sheet_count;
  Json sheets = Json::array();
  for (const StickerSheetSummary& s : report.sheets) sheets.push_back(serialize_summary(s));
  out["sheets"] = std::move(sheets);
  out["used_area_mm2"] = report.used_area_mm2;
  out["total_area_mm2"] = report.total_area_mm2;
  Json findings = Json::array();
  for (const auto& f : report.findings) findings.push_back(serialize_finding(f));
  out["findings"] = std::move(findings);
  out["keep_document_settings"] = report.keep_document_settings;
  out["original_images"] = report.original_images;
  out["print_and_cut"] = report.print_and_cut;
  return out;
}

}  // namespace tunsel::cli
