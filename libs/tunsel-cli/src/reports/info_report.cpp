/*
 * Describes PDF pages for the info report in two stages. info_page first turns a recorded page
 * into a plain InfoPage, leaving unit conversion and counting to helpers, and the serializers then
 * copy those records into JSON without computing anything more. The recording time is passed in by
 * the caller, since nothing here measures it.
 */
#include "tunsel-cli/reports/info_report.h"

#include "tunsel-cli/reports/rounded_values.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel::cli {

InfoPage info_page(std::uint64_t page, const RecordedPage& recorded, double dpi, double record_ms) {
  InfoPage out;
  out.page = page;
  out.width_pt = recorded.width_pt;
  out.height_pt = recorded.height_pt;
  out.width_mm = points_to_mm_rounded(recorded.width_pt);
  out.height_mm = points_to_mm_rounded(recorded.height_pt);
  out.dpi = dpi;
  // The pixel size is worked out from the unrounded points, not from the rounded millimetres
  // above, so that rounding does not shift it.
  const PixelSize size = page_pixel_size(recorded.width_pt, recorded.height_pt, dpi);
  out.width_px = size.width;
  out.height_px = size.height;
  out.colorants = colorant_records(recorded.colorants);
  out.objects = object_counts(recorded);
  out.warnings = warning_records(recorded.warnings);
  out.record_ms = record_ms;
  return out;
}

Json serialize_objects_json(const ObjectCounts& objects) {
  Json out = Json::object();
  out["fills"] = objects.fills;
  out["strokes"] = objects.strokes;
  out["images"] = objects.images;
  out["image_pixels"] = objects.image_pixels;
  out["stencil_masks"] = objects.stencil_masks;
  out["shadings"] = objects.shadings;
  out["tiling_patterns"] = objects.tiling_patterns;
  out["clips"] = objects.clips;
  out["with_opacity"] = objects.with_opacity;
  out["with_overprint"] = objects.with_overprint;
  out["with_blend_mode"] = objects.with_blend_mode;
  out["with_soft_mask"] = objects.with_soft_mask;
  out["transparency_groups"] = objects.transparency_groups;
  return out;
}

Json serialize_info_page(const InfoPage& page) {
  Json out = Json::object();
  out["page"] = page.page;
  out["width_pt"] = page.width_pt;
  out["height_pt"] = page.height_pt;
  out["width_mm"] = page.width_mm;
  out["height_mm"] = page.height_mm;
  out["dpi"] = page.dpi;
  out["width_px"] = page.width_px;
  out["height_px"] = page.height_px;
  Json colorants = Json::array();
  // Records made by info_page come from colorant_records, which sets no file name, so their JSON
  // has no file key.
  for (const ColorantJson& c : page.colorants) colorants.push_back(serialize_colorant_json(c));
  out["colorants"] = std::move(colorants);
  out["objects"] = serialize_objects_json(page.objects);
  out["warnings"] = serialize_warnings(page.warnings);
  out["record_ms"] = page.record_ms;
  return out;
}

Json serialize_info_report(const InfoReport& report) {
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  // page_count is taken from the report and not counted from pages, so the two may differ.
  out["page_count"] = report.page_count;
  Json pages = Json::array();
  for (const InfoPage& page : report.pages) pages.push_back(serialize_info_page(page));
  out["pages"] = std::move(pages);
  return out;
}

}  // namespace tunsel::cli
