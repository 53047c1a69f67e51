/*
 * Builds the JSON description of a packed sticker job. Small converters turn marks, part bounds
 * and placements into objects, the sheet record gathers them into arrays, and the top level adds
 * the totals of the packing. Sheets arrive already reduced to distinct ones with a repeat count,
 * so the record list can be shorter than the run. Lengths are passed on in millimetres without
 * rounding.
 */
#include "tunsel-pdf/impose/sticker/manifest.h"

#include "platform/json/box_object.h"

namespace tunsel::pdf::impose {
namespace {

using platform::json::Json;

Json cut_mark_record(const CutMarkSegment& m) {
  Json j = Json::object();
  j["x1Mm"] = m.x1_mm;
  j["x2Mm"] = m.x2_mm;
  j["y1Mm"] = m.y1_mm;
  j["y2Mm"] = m.y2_mm;
  return j;
}

Json opos_mark_record(const OposMark& m) {
  Json j = Json::object();
  j["clearanceMm"] = m.clearance_mm;
  j["heightMm"] = m.height_mm;
  // Any kind other than Square is written as "bar", so a new kind needs its own case here.
  j["kind"] = m.kind == OposMarkKind::Square ? "square" : "bar";
  j["widthMm"] = m.width_mm;
  j["xMm"] = m.x_mm;
  j["yMm"] = m.y_mm;
  return j;
}

Json part_boundary_record(const PartBounds& b) {
  Json j = Json::object();
  // The bounds hold two corners but the record holds a corner and a size: x0 10 and x1 60 become
  // xMm 10 and widthMm 50.
  j["heightMm"] = b.bounds.y1 - b.bounds.y0;
  j["id"] = b.label;
  j["widthMm"] = b.bounds.x1 - b.bounds.x0;
  j["xMm"] = b.bounds.x0;
  j["yMm"] = b.bounds.y0;
  return j;
}

Json crop_bounds_record(const std::optional<StickerSourceCropBoundsMm>& crop) {
  // Without crop bounds the value is null, so the key still appears in the placement record.
  if (!crop) return nullptr;
  return platform::json::mm_box_object(crop->x_mm, crop->y_mm, crop->width_mm, crop->height_mm);
}

Json placement_record(const StickerPlacement& p) {
  Json j = Json::object();
  j["bleedMm"] = p.bleed_mm;
  j["cutOffsetMm"] = p.cut_offset_mm;
  j["cutShape"] = cut_shape_name(p.cut_shape);
  j["filename"] = p.filename;
  // The size as placed on the sheet; the source size has its own keys below and may be null.
  j["heightMm"] = p.placed_height_mm;
  j["instanceIndex"] = p.instance_index;
  j["itemId"] = p.item_id;
  j["mirrorBleedEnabled"] = p.mirror_bleed_enabled;
  j["pageNumber"] = p.page_number;
  // Both branches are wrapped in Json because the conditional operator needs a common type.
  j["partId"] = p.part_label ? Json(*p.part_label) : Json(nullptr);
  j["rotationDegrees"] = p.rotation_degrees;
  j["sourceHeightMm"] = platform::json::value_or_null(p.source_height_mm);
  j["sourceTrimMode"] = source_trim_mode_name(p.source_trim_mode);
  j["sourceCropBoundsMm"] = crop_bounds_record(p.source_crop_bounds_mm);
  j["selectedPdfCutLineIds"] = p.selected_pdf_cut_line_ids;
  j["bleedFillMode"] = bleed_fill_mode_name(p.bleed_fill_mode);
  j["sourceFileIndex"] = p.source_file_index;
  j["sourceWidthMm"] = platform::json::value_or_null(p.source_width_mm);
  j["widthMm"] = p.placed_width_mm;
  j["xMm"] = p.x_mm;
  j["yMm"] = p.y_mm;
  return j;
}

template <class T, class Record>
Json array_of(const std::vector<T>& values, Record record) {
  // Starting from an explicit array makes an empty list come out as an empty array, with no
  // special case for the caller.
  Json array = Json::array();
  for (const T& value : values) array.push_back(record(value));
  return array;
}

}  // namespace

Json sheet_manifest_record(const PackedSheet& sheet, std::uint64_t n, std::string_view name,
                           std::uint64_t repeat_count) {
  Json j = Json::object();
  // The cut and print files share one name and differ by folder, so a caller must give distinct
  // sheets distinct names. The view is copied into a string so it can be appended to the prefix.
  j["cutFile"] = "cut/" + std::string(name);
  j["exportHeightMm"] = sheet.export_box.y1 - sheet.export_box.y0;
  j["exportWidthMm"] = sheet.export_box.x1 - sheet.export_box.x0;
  j["exportXMm"] = sheet.export_box.x0;
  j["exportYMm"] = sheet.export_box.y0;
  j["index"] = n;
  j["manualCutMarks"] = array_of(sheet.manual_cut_marks, cut_mark_record);
  j["mediaWidthMm"] = sheet.media_width_mm;
  j["oposMarks"] = array_of(sheet.opos_marks, opos_mark_record);
  j["partCount"] = sheet.part_bounds.size();
  j["partBoundaries"] = array_of(sheet.part_bounds, part_boundary_record);
  j["placementCount"] = sheet.placements.size();
  j["placements"] = array_of(sheet.placements, placement_record);
  j["previewLengthMm"] = sheet.preview_length_mm;
  j["printFile"] = "print/" + std::string(name);
  j["repeatCount"] = repeat_count;
  j["utilizationPercent"] = sheet.utilization_percent;
  return j;
}

Json sticker_manifest(const StickerPackResult& packing, std::span<const DistinctSheet> sheets,
                      std::span<const std::string> names) {
  Json records = Json::array();
  // names runs parallel to sheets and is indexed without a check, so it must be at least as long,
  // and each sheet pointer must be valid. Record indexes start at 1.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    records.push_back(
        sheet_manifest_record(*sheets[i].sheet, i + 1, names[i], sheets[i].repeat_count));
  }
  Json j = Json::object();
  // Counts placed copies, not designs: one design placed 20 times gives 20.
  j["itemCount"] = packing.placement_count;
  j["mediaWidthMm"] = packing.media_width_mm;
  j["packingMode"] = packing_mode_name(packing.packing_mode);
  // The number of records, whereas totalSheetCount is the packing's own count: three sheets of
  // which two share a record give 2 and 3.
  j["sheetCount"] = sheets.size();
  j["sheets"] = std::move(records);
  j["totalSheetCount"] = packing.sheet_count;
  j["totalAreaMm2"] = packing.total_area_mm2;
  j["usedAreaMm2"] = packing.used_area_mm2;
  return j;
}

}  // namespace tunsel::pdf::impose
