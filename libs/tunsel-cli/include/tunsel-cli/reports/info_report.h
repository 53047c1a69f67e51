// The info report "tunsel.info/1": facts about each page of a range, from its recording
// alone. Keys: schema, tunsel_version, file, page_count, pages; a page: page, width_pt,
// height_pt, width_mm, height_mm (rounded to 0.1), dpi, width_px, height_px, colorants
// (without "file"), objects, warnings, record_ms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/page_manifest.h"
#include "tunsel/display_list_queries.h"
#include "tunsel/recorded_page.h"

namespace tunsel::cli {

inline constexpr std::string_view kInfoSchema = "tunsel.info/1";

struct InfoPage {
  std::uint64_t page = 1;
  double width_pt = 0;
  double height_pt = 0;
  double width_mm = 0;
  double height_mm = 0;
  double dpi = 150;
  std::uint32_t width_px = 1;
  std::uint32_t height_px = 1;
  std::vector<ColorantJson> colorants;
  ObjectCounts objects;
  std::vector<WarningJson> warnings;
  double record_ms = 0;
};

struct InfoReport {
  ReportHead head = ReportHead::of(kInfoSchema);
  std::string file;
  std::uint64_t page_count = 0;
  std::vector<InfoPage> pages;
};

// The record of recorded page `page` (from 1) for pixel sizes at `dpi`.
InfoPage info_page(std::uint64_t page, const RecordedPage& recorded, double dpi, double record_ms);

Json serialize_info_report(const InfoReport& report);
Json serialize_info_page(const InfoPage& page);
Json serialize_objects_json(const ObjectCounts& objects);

}  // namespace tunsel::cli
