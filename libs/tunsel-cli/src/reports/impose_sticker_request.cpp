/*
 * Turns a sticker imposition request into JSON with camelCase keys. serialize_sticker_request
 * walks the assets, the source assets and the items in their stored order and adds one settings
 * object; items and settings have their own helpers, while both kinds of asset are built in place.
 * Enums go out as the names their name functions return, not as numbers.
 */
#include "tunsel-cli/reports/impose_sticker_request.h"

#include <optional>

#include "platform/json/box_object.h"

namespace tunsel::cli {
namespace {

using platform::json::Json;

Json item_json(const pdf::impose::StickerItem& item) {
  Json out = Json::object();
  out["bleedMm"] = item.bleed_mm;
  out["bleedFillMode"] = pdf::impose::bleed_fill_mode_name(item.bleed_fill_mode);
  out["cutOffsetMm"] = item.cut_offset_mm;
  out["cutShape"] = pdf::impose::cut_shape_name(item.cut_shape);
  out["filename"] = item.filename;
  out["heightMm"] = item.height_mm;
  out["id"] = item.id;
  out["pageNumber"] = item.page_number;
  out["quantity"] = item.quantity;
  out["sourceHeightMm"] = platform::json::value_or_null(item.source_height_mm);
  out["sourceFileIndex"] = item.source_file_index;
  out["sourceWidthMm"] = platform::json::value_or_null(item.source_width_mm);
  out["widthMm"] = item.width_mm;
  out["mirrorBleedEnabled"] = item.mirror_bleed_enabled;
  // The array is set before the loop so that an item with no selected lines still gets [].
  out["selectedPdfCutLineIds"] = Json::array();
  for (const auto& id : item.selected_pdf_cut_line_ids) out["selectedPdfCutLineIds"].push_back(id);
  // Crop bounds are optional, but the key is written either way: as a box made from the four
  // millimetre values, or as null. The source width and height above likewise keep their keys when
  // unset.
  if (item.source_crop_bounds_mm) {
    const auto& crop = *item.source_crop_bounds_mm;
    out["sourceCropBoundsMm"] =
        platform::json::mm_box_object(crop.x_mm, crop.y_mm, crop.width_mm, crop.height_mm);
  } else {
    out["sourceCropBoundsMm"] = nullptr;
  }
  out["sourceTrimMode"] = pdf::impose::source_trim_mode_name(item.source_trim_mode);
  return out;
}

// Values are passed on as they are, without range checks or defaults; the packing mode is the one
// field turned into a name.
Json settings_json(const pdf::impose::StickerSettings& s) {
  Json out = Json::object();
  out["allowLongSheets"] = s.allow_long_sheets;
  out["fillRows"] = s.fill_rows;
  out["groupMaxDistinctItems"] = s.group_max_distinct_items;
  out["manualCutMarkLengthMm"] = s.manual_cut_mark_length_mm;
  out["manualCutMarksEnabled"] = s.manual_cut_marks_enabled;
  out["mediaWidthMm"] = s.media_width_mm;
  out["minSpacingMm"] = s.min_spacing_mm;
  out["oposMarkClearanceMm"] = s.opos_mark_clearance_mm;
  out["oposMarkMarginMm"] = s.opos_mark_margin_mm;
  out["oposMarkSizeMm"] = s.opos_mark_size_mm;
  out["oposMarkSpacingMm"] = s.opos_mark_spacing_mm;
  out["oposMarksEnabled"] = s.opos_marks_enabled;
  out["packingMode"] = pdf::impose::packing_mode_name(s.packing_mode);
  out["partGapMm"] = s.part_gap_mm;
  out["partMarginMm"] = s.part_margin_mm;
  out["preferredSheetLengthMm"] = s.preferred_sheet_length_mm;
  out["previewMarginMm"] = s.preview_margin_mm;
  out["sheetGapMm"] = s.sheet_gap_mm;
  return out;
}

}  // namespace

Json serialize_sticker_request(const pdf::impose::StickerRequest& request) {
  Json out = Json::object();
  out["assets"] = Json::array();
  for (const auto& asset : request.assets) {
    // A new object is needed in each pass, because the one before was moved into the array. The
    // data URL goes in whole, so the output grows with the assets.
    Json a = Json::object();
    a["dataUrl"] = asset.data_url;
    a["itemId"] = asset.item_id;
    out["assets"].push_back(std::move(a));
  }
  out["sourceAssets"] = Json::array();
  for (const auto& asset : request.source_assets) {
    Json a = Json::object();
    a["sourceFileIndex"] = asset.source_file_index;
    a["filename"] = asset.filename;
    a["contentType"] = asset.content_type;
    a["dataUrl"] = asset.data_url;
    out["sourceAssets"].push_back(std::move(a));
  }
  out["items"] = Json::array();
  for (const auto& item : request.items) out["items"].push_back(item_json(item));
  out["settings"] = settings_json(request.settings);
  return out;
}

}  // namespace tunsel::cli
