// The sticker request as read from its JSON text: the sticker designs, the artwork and source
// files carried as data URLs, and the packing settings. Lengths in mm. Plain records that own
// their contents; reading fills every missing key with the value given here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::pdf::impose {

enum class PackingMode : std::uint8_t { GroupedParts, SingleCutRows };
enum class BleedFillMode : std::uint8_t { Mirror, ContentAwareFast };
enum class CutShape : std::uint8_t { Circle, DieCut, ReadySheet, Rectangle };
enum class SourceTrimMode : std::uint8_t { Smart, WholePage };

// The request texts ("grouped_parts", "die_cut" ...).
std::string_view packing_mode_name(PackingMode value);
std::string_view bleed_fill_mode_name(BleedFillMode value);
std::string_view cut_shape_name(CutShape value);
std::string_view source_trim_mode_name(SourceTrimMode value);

struct StickerArtworkAsset {
  std::string data_url;  // required
  std::string item_id;   // required
};

struct StickerSourceAsset {
  std::uint64_t source_file_index = 0;  // all four required
  std::string filename;
  std::string content_type;
  std::string data_url;
};

struct StickerSourceCropBoundsMm {
  double height_mm = 0;  // all four required
  double width_mm = 0;
  double x_mm = 0;
  double y_mm = 0;
};

struct StickerItem {
  double bleed_mm = 0;
  BleedFillMode bleed_fill_mode = BleedFillMode::Mirror;
  double cut_offset_mm = 0;                  // required
  CutShape cut_shape = CutShape::Rectangle;  // required
  std::string filename;                      // required
  double height_mm = 0;                      // required
  std::string id;                            // required
  std::uint64_t page_number = 0;             // required, the source page counted from 1
  std::uint64_t quantity = 0;                // required
  std::optional<double> source_height_mm;
  std::uint64_t source_file_index = 0;  // required
  std::optional<double> source_width_mm;
  double width_mm = 0;  // required
  bool mirror_bleed_enabled = false;
  std::vector<std::string> selected_pdf_cut_line_ids;
  std::optional<StickerSourceCropBoundsMm> source_crop_bounds_mm;
  SourceTrimMode source_trim_mode = SourceTrimMode::Smart;
};

// No ranges are enforced at reading; the packing judges the values.
struct StickerSettings {
  bool allow_long_sheets = true;
  bool fill_rows = true;
  std::uint64_t group_max_distinct_items = 8;
  double manual_cut_mark_length_mm = 5;
  bool manual_cut_marks_enabled = false;
  double media_width_mm = 1000;
  double min_spacing_mm = 4;
  double opos_mark_clearance_mm = 10;
  double opos_mark_margin_mm = 10;
  double opos_mark_size_mm = 3;
  double opos_mark_spacing_mm = 400;
  bool opos_marks_enabled = false;
  PackingMode packing_mode = PackingMode::SingleCutRows;
  double part_gap_mm = 8;
  double part_margin_mm = 0;
  double preferred_sheet_length_mm = 1000;
  double preview_margin_mm = 20;
  double sheet_gap_mm = 8;
};

struct StickerRequest {
  std::vector<StickerArtworkAsset> assets;
  std::vector<StickerSourceAsset> source_assets;
  std::vector<StickerItem> items;
  StickerSettings settings;
};

struct StickerDataEnvelope {
  StickerRequest data;
};

// Reads the request text: as {"data": {...}} first, then as the bare request. When the text
// is an object with a "data" member, the envelope's error is the one reported, so that a
// refused value inside "data" never turns into an empty request. Error:
// "Failed to parse sticker imposition request JSON: {reader's message at line … column …}".
std::expected<StickerRequest, std::string> parse_sticker_request(std::string_view text);

}  // namespace tunsel::pdf::impose
