// The report "tunsel.bleed/1" of an add-bleed run: the head, the input and output paths, the
// dry-run and written flags, then the run's summary flattened into the same object. Keys in
// order: schema, tunsel_version, file, out (null without an output path), dry_run, written, mm,
// dpi, context_mm, method, mirror_gate, changed, original_bytes, pages, findings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/file_report.h"
#include "tunsel-pdf/bleed/bleed_records.h"

namespace tunsel::cli {

using platform::json::Json;

inline constexpr std::string_view kBleedSchema = "tunsel.bleed/1";

struct BleedReport {
  std::string file;
  std::optional<std::string> out;
  bool dry_run = false;
  bool written = false;
  pdf::BleedSummary summary;
};

Json serialize_bleed_report(const BleedReport& report);
// The summary's keys, from "mm" to "findings", added to `out`.
void serialize_bleed_summary(const pdf::BleedSummary& summary, Json& out);
// {page, changed, isolated_artwork, preserved_appearances, trim_box, bleed_box, user_unit,
// rotate, colorants, edges}; the boxes by serialize_rect_ltrb (tunsel-cli/reports/file_report.h).
Json serialize_bleed_page(const pdf::BleedPage& page);
// {edge, code, reused_mm, generated_mm, width_px, height_px}.
Json serialize_bleed_edge(const pdf::BleedEdge& edge);
// "auto", "fill" or "mirror".
std::string_view bleed_method_name(pdf::BleedMethod method);

}  // namespace tunsel::cli
