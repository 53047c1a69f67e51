// The stickers report "tunsel.stickers/1": the sources, the files written, the request that
// ran, the counts and areas of the packing, one summary per distinct sheet (read back from the
// job's "manifest.json") and the findings of the job.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-pdf/impose/sticker/job.h"

namespace tunsel::cli {

inline constexpr std::string_view kStickersSchema = "tunsel.stickers/1";

struct StickerSheetSummary {
  std::uint64_t index = 0;
  std::string print_file;
  std::string cut_file;
  std::optional<std::string> print_cut_file;  // left out when the sheet has none
  std::uint64_t repeat_count = 1;
  std::uint64_t placements = 0;
  double width_mm = 0;
  double length_mm = 0;
  double utilization_percent = 0;
};

struct StickersReport {
  ReportHead head = ReportHead::of(kStickersSchema);
  std::vector<std::string> files;
  std::optional<std::string> out_dir;  // null on a dry run
  bool dry_run = false;
  std::vector<std::string> written;
  Json request;  // null when the request text is not JSON
  std::uint64_t item_count = 0;
  double media_width_mm = 0;
  std::uint64_t sheet_count = 0;
  std::vector<StickerSheetSummary> sheets;
  double used_area_mm2 = 0;
  double total_area_mm2 = 0;
  std::vector<pdf::impose::StickerFinding> findings;
  bool keep_document_settings = true;
  bool original_images = true;
  bool print_and_cut = false;
};

// The summaries of the "sheets" of the manifest among `files`; none when there is no
// "manifest.json", it is not JSON, or it has no "sheets" array. A field of the wrong type
// takes its fallback.
std::vector<StickerSheetSummary> sticker_sheet_summaries(
    std::span<const pdf::impose::StickerOutputFile> files);

Json serialize_stickers_report(const StickersReport& report);

}  // namespace tunsel::cli
