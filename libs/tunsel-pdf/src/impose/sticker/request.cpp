/*
 * Reads a sticker request from JSON text by way of declarative tables, each of which ties JSON
 * keys to the fields of one struct. The tables nest: the envelope reads the request, which reads
 * assets, items and settings, and an item reads its crop. Parsing tries the wrapped form with
 * "data" first and a bare request second, and a failure comes back as text. The name lists serve
 * both directions, for reading the modes and for turning them back into text through the name
 * functions.
 */
#include "tunsel-pdf/impose/sticker/request.h"

#include <array>

#include "impose/request/request_texts.h"
#include "platform/json/request_reader.h"

namespace tunsel::pdf::impose {
namespace {

using platform::json::kRequired;
using platform::json::ReadError;
using platform::json::RecordReader;
using platform::json::RequestValue;

// The lists hold names without their enumerators, so position is what ties a name to a value:
// reordering a list without its enum would swap meanings.
constexpr std::array<std::string_view, 2> kPackingModes = {"grouped_parts", "single_cut_rows"};
constexpr std::array<std::string_view, 2> kBleedFillModes = {"mirror", "content_aware_fast"};
constexpr std::array<std::string_view, 4> kCutShapes = {"circle", "die_cut", "ready_sheet",
                                                        "rectangle"};
constexpr std::array<std::string_view, 2> kTrimModes = {"smart", "whole_page"};

using Artwork = StickerArtworkAsset;
const RecordReader<Artwork> kArtwork{
    "StickerArtworkAsset",
    {{"dataUrl", &Artwork::data_url, kRequired}, {"itemId", &Artwork::item_id, kRequired}}};

using Source = StickerSourceAsset;
const RecordReader<Source> kSource{"StickerSourceAsset",
                                   {{"sourceFileIndex", &Source::source_file_index, kRequired},
                                    {"filename", &Source::filename, kRequired},
                                    {"contentType", &Source::content_type, kRequired},
                                    {"dataUrl", &Source::data_url, kRequired}}};

using Crop = StickerSourceCropBoundsMm;
// Stands before the item table that refers to it: objects of one file are initialised in the order
// of their definitions. The same holds for the other nested tables.
const RecordReader<Crop> kCrop{"StickerSourceCropBoundsMm",
                               {{"heightMm", &Crop::height_mm, kRequired},
                                {"widthMm", &Crop::width_mm, kRequired},
                                {"xMm", &Crop::x_mm, kRequired},
                                {"yMm", &Crop::y_mm, kRequired}}};

using Item = StickerItem;
// Keys without kRequired may be missing. The table sets no bounds for sizes or quantity;
// `valid_sticker_items` later drops items with a size below 1 or a quantity of 0.
const RecordReader<Item> kItem{"StickerItem",
                               {
                                   {"bleedMm", &Item::bleed_mm},
                                   {"bleedFillMode", &Item::bleed_fill_mode, kBleedFillModes},
                                   {"cutOffsetMm", &Item::cut_offset_mm, kRequired},
                                   {"cutShape", &Item::cut_shape, kCutShapes, kRequired},
                                   {"filename", &Item::filename, kRequired},
                                   {"heightMm", &Item::height_mm, kRequired},
                                   {"id", &Item::id, kRequired},
                                   {"pageNumber", &Item::page_number, kRequired},
                                   {"quantity", &Item::quantity, kRequired},
                                   {"sourceHeightMm", &Item::source_height_mm},
                                   {"sourceFileIndex", &Item::source_file_index, kRequired},
                                   {"sourceWidthMm", &Item::source_width_mm},
                                   {"widthMm", &Item::width_mm, kRequired},
                                   {"mirrorBleedEnabled", &Item::mirror_bleed_enabled},
                                   {"selectedPdfCutLineIds", &Item::selected_pdf_cut_line_ids},
                                   {"sourceCropBoundsMm", &Item::source_crop_bounds_mm, kCrop},
                                   {"sourceTrimMode", &Item::source_trim_mode, kTrimModes},
                               }};

using Settings = StickerSettings;
// No key is required, so an empty settings object is accepted. The table sets no bounds either: a
// mediaWidthMm of 0 turns into 1000 later, in `normalized_sticker_settings`.
const RecordReader<Settings> kSettings{
    "StickerSettings",
    {
        {"allowLongSheets", &Settings::allow_long_sheets},
        {"fillRows", &Settings::fill_rows},
        {"groupMaxDistinctItems", &Settings::group_max_distinct_items},
        {"manualCutMarkLengthMm", &Settings::manual_cut_mark_length_mm},
        {"manualCutMarksEnabled", &Settings::manual_cut_marks_enabled},
        {"mediaWidthMm", &Settings::media_width_mm},
        {"minSpacingMm", &Settings::min_spacing_mm},
        {"oposMarkClearanceMm", &Settings::opos_mark_clearance_mm},
        {"oposMarkMarginMm", &Settings::opos_mark_margin_mm},
        {"oposMarkSizeMm", &Settings::opos_mark_size_mm},
        {"oposMarkSpacingMm", &Settings::opos_mark_spacing_mm},
        {"oposMarksEnabled", &Settings::opos_marks_enabled},
        {"packingMode", &Settings::packing_mode, kPackingModes},
        {"partGapMm", &Settings::part_gap_mm},
        {"partMarginMm", &Settings::part_margin_mm},
        {"preferredSheetLengthMm", &Settings::preferred_sheet_length_mm},
        {"previewMarginMm", &Settings::preview_margin_mm},
        {"sheetGapMm", &Settings::sheet_gap_mm},
    }};

// With no key required, an object that lists none of these still reads, as an empty request. That
// is why the parser must look for "data" before it tries this table.
const RecordReader<StickerRequest> kRequest{
    "StickerRequest",
    {{"assets", &StickerRequest::assets, kArtwork},
     {"sourceAssets", &StickerRequest::source_assets, kSource},
     {"items", &StickerRequest::items, kItem},
     {"settings", &StickerRequest::settings, kSettings}}};

// The required "data" is what makes a bare request fail here and reach the second reading.
const RecordReader<StickerDataEnvelope> kEnvelope{
    "StickerDataEnvelope", {{"data", &StickerDataEnvelope::data, kRequest, kRequired}}};

std::string parse_failure(const ReadError& error) {
  return "Failed to parse sticker imposition request JSON: " + error.text();
}

}  // namespace

std::string_view packing_mode_name(PackingMode value) {
  return request_texts::name_of(kPackingModes, value);
}
std::string_view bleed_fill_mode_name(BleedFillMode value) {
  return request_texts::name_of(kBleedFillModes, value);
}
std::string_view cut_shape_name(CutShape value) {
  return request_texts::name_of(kCutShapes, value);
}
std::string_view source_trim_mode_name(SourceTrimMode value) {
  return request_texts::name_of(kTrimModes, value);
}

std::expected<StickerRequest, std::string> parse_sticker_request(std::string_view text) {
  // Both readings below work on this one document.
  const platform::json::RequestDocument document(text);
  auto envelope = document.read(kEnvelope);
  if (envelope) return std::move(envelope->data);
  // A text that names "data" meant the wrapped form: reading it again as a bare request would
  // skip "data" as an unlisted key and turn a refused request into an empty one.
  const RequestValue* root = document.root();
  // The root may be null, and its kind is checked before a member is looked up. `{"data":
  // {"items": 5}}` stops here with the envelope's error, while `{"items": []}` goes on to the bare
  // reading.
  if (root && root->kind() == platform::json::ValueKind::Object && root->find_member("data")) {
    return std::unexpected(parse_failure(envelope.error()));
  }
  auto bare = document.read(kRequest);
  // Reports the error of the bare reading, since the text did not name "data" and an error about
  // that key would mislead.
  if (!bare) return std::unexpected(parse_failure(bare.error()));
  return std::move(*bare);
}

}  // namespace tunsel::pdf::impose
