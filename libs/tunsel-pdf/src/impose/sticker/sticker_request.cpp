/*
 * Reads the JSON text of a sticker request into a StickerRequest and gives the JSON names of its
 * enum values. Each record has a table of field names and a reader whose callback gets the
 * position of a field in that table and stores the value in the matching member. read_request
 * nests the readers of assets, items and settings, and read_envelope wraps it once more under
 * "data". Table and callback are tied by position alone, so the two must change together.
 */
#include "tunsel-pdf/impose/sticker/request.h"

#include <array>

#include "platform/json/request_reader.h"
#include "impose/layout/request_texts.h"
#include "impose/request/field_reading.h"

namespace tunsel::pdf::impose {
namespace {

using platform::json::ReadError;
using platform::json::RecordField;
using platform::json::RecordShape;
using platform::json::RequestValue;
using request_reading::finish;
using request_reading::read_enum;
using request_reading::store;
using Status = std::expected<void, ReadError>;

// A text is tied to its enumerator by its position, in these four tables alike. Each table serves
// both reading and naming, so a changed spelling alters what requests may say and what the name
// functions return.
constexpr std::array<std::string_view, 2> kPackingModes = {"grouped_parts", "single_cut_rows"};
constexpr std::array<std::string_view, 2> kBleedFillModes = {"mirror", "content_aware_fast"};
constexpr std::array<std::string_view, 4> kCutShapes = {"circle", "die_cut", "ready_sheet",
                                                        "rectangle"};
constexpr std::array<std::string_view, 2> kTrimModes = {"smart", "whole_page"};

constexpr RecordField kArtworkFields[] = {{"dataUrl", true}, {"itemId", true}};
constexpr RecordShape kArtworkShape{"StickerArtworkAsset", kArtworkFields};

constexpr RecordField kSourceFields[] = {
    {"sourceFileIndex", true}, {"filename", true}, {"contentType", true}, {"dataUrl", true}};
constexpr RecordShape kSourceShape{"StickerSourceAsset", kSourceFields};

// The order is height, width, x, y, and the pointer array in read_crop repeats it. Two swapped
// entries would still compile, since all four are doubles.
constexpr RecordField kCropFields[] = {
    {"heightMm", true}, {"widthMm", true}, {"xMm", true}, {"yMm", true}};
constexpr RecordShape kCropShape{"StickerSourceCropBoundsMm", kCropFields};

// Positions run left to right and then down, from 0 for "bleedMm" to 16 for "sourceTrimMode", and
// the cases of read_item use these numbers. A field put in the middle shifts every later case. One
// added at the end takes over the default branch, so "sourceTrimMode" would then need a case 16 of
// its own.
constexpr RecordField kItemFields[] = {
    {"bleedMm"},           {"bleedFillMode"},         {"cutOffsetMm", true},
    {"cutShape", true},    {"filename", true},        {"heightMm", true},
    {"id", true},          {"pageNumber", true},      {"quantity", true},
    {"sourceHeightMm"},    {"sourceFileIndex", true}, {"sourceWidthMm"},
    {"widthMm", true},     {"mirrorBleedEnabled"},    {"selectedPdfCutLineIds"},
    {"sourceCropBoundsMm"}, {"sourceTrimMode"}};
constexpr RecordShape kItemShape{"StickerItem", kItemFields};

// Eighteen fields in alphabetical order, three to a line: "mediaWidthMm" is the sixth and so case
// 5 in read_settings, and "sheetGapMm" is position 17, its default branch. A new name put in its
// alphabetical place renumbers the cases behind it.
constexpr RecordField kSettingsFields[] = {
    {"allowLongSheets"},     {"fillRows"},          {"groupMaxDistinctItems"},
    {"manualCutMarkLengthMm"}, {"manualCutMarksEnabled"}, {"mediaWidthMm"},
    {"minSpacingMm"},        {"oposMarkClearanceMm"}, {"oposMarkMarginMm"},
    {"oposMarkSizeMm"},      {"oposMarkSpacingMm"}, {"oposMarksEnabled"},
    {"packingMode"},         {"partGapMm"},         {"partMarginMm"},
    {"preferredSheetLengthMm"}, {"previewMarginMm"}, {"sheetGapMm"}};
constexpr RecordShape kSettingsShape{"StickerSettings", kSettingsFields};

// None of these is marked true, so an object that names none of them still reads, as an empty
// request. parse_sticker_request has to allow for that when it falls back to the bare form.
constexpr RecordField kRequestFields[] = {
    {"assets"}, {"sourceAssets"}, {"items"}, {"settings"}};
constexpr RecordShape kRequestShape{"StickerRequest", kRequestFields};

constexpr RecordField kEnvelopeFields[] = {{"data", true}};
constexpr RecordShape kEnvelopeShape{"StickerDataEnvelope", kEnvelopeFields};

// The callback fills `out` through its reference capture while read_record goes over the object,
// and finish then gives either the filled value or the read error. The readers below are built the
// same way.
std::expected<StickerArtworkAsset, ReadError> read_artwork(const RequestValue& value) {
  StickerArtworkAsset out;
  auto read = platform::json::read_record(value, kArtworkShape, [&](std::size_t i, const RequestValue& v) -> Status {
    return i == 0 ? store(out.data_url, platform::json::read_string(v))
                  : store(out.item_id, platform::json::read_string(v));
  });
  return finish(std::move(read), out);
}

std::expected<StickerSourceAsset, ReadError> read_source(const RequestValue& value) {
  StickerSourceAsset out;
  auto read = platform::json::read_record(value, kSourceShape, [&](std::size_t i, const RequestValue& v) -> Status {
    // The last field of the table is the default branch, which also lets every path of the lambda
    // return a status.
    switch (i) {
      case 0: return store(out.source_file_index, platform::json::read_u64(v));
      case 1: return store(out.filename, platform::json::read_string(v));
      case 2: return store(out.content_type, platform::json::read_string(v));
      default: return store(out.data_url, platform::json::read_string(v));
    }
  });
  return finish(std::move(read), out);
}

std::expected<StickerSourceCropBoundsMm, ReadError> read_crop(const RequestValue& value) {
  StickerSourceCropBoundsMm out;
  auto read = platform::json::read_record(value, kCropShape, [&](std::size_t i, const RequestValue& v) -> Status {
    // All four members are doubles, so the position picks a pointer instead of a case. The array
    // must stay as long as kCropFields, or the index would run past it.
    double* fields[] = {&out.height_mm, &out.width_mm, &out.x_mm, &out.y_mm};
    return store(*fields[i], platform::json::read_f64(v));
  });
  return finish(std::move(read), out);
}

std::expected<StickerItem, ReadError> read_item(const RequestValue& value) {
  StickerItem out;
  auto read = platform::json::read_record(value, kItemShape, [&](std::size_t i, const RequestValue& v) -> Status {
    using platform::json::read_bool, platform::json::read_f64, platform::json::read_optional, platform::json::read_string,
        platform::json::read_u64;
    switch (i) {
      // Values are stored as they are read: whether a size or quantity makes sense together with
      // the others is not decided here.
      case 0: return store(out.bleed_mm, read_f64(v));
      case 1: return store(out.bleed_fill_mode, read_enum<BleedFillMode>(v, kBleedFillModes));
      case 2: return store(out.cut_offset_mm, read_f64(v));
      case 3: return store(out.cut_shape, read_enum<CutShape>(v, kCutShapes));
      case 4: return store(out.filename, read_string(v));
      case 5: return store(out.height_mm, read_f64(v));
      case 6: return store(out.id, read_string(v));
      case 7: return store(out.page_number, read_u64(v));
      case 8: return store(out.quantity, read_u64(v));
      case 9: return store(out.source_height_mm, read_optional(v, read_f64));
      case 10: return store(out.source_file_index, read_u64(v));
      case 11: return store(out.source_width_mm, read_optional(v, read_f64));
      case 12: return store(out.width_mm, read_f64(v));
      // Kept next to bleed_fill_mode as a separate setting; this reader does not derive one from
      // the other.
      case 13: return store(out.mirror_bleed_enabled, read_bool(v));
      case 14: return store(out.selected_pdf_cut_line_ids, platform::json::read_list(v, read_string));
      case 15: return store(out.source_crop_bounds_mm, read_optional(v, read_crop));
      default: return store(out.source_trim_mode, read_enum<SourceTrimMode>(v, kTrimModes));
    }
  });
  return finish(std::move(read), out);
}

std::expected<StickerSettings, ReadError> read_settings(const RequestValue& value) {
  StickerSettings out;
  auto read = platform::json::read_record(value, kSettingsShape, [&](std::size_t i, const RequestValue& v) -> Status {
    using platform::json::read_bool, platform::json::read_f64;
    switch (i) {
      case 0: return store(out.allow_long_sheets, read_bool(v));
      case 1: return store(out.fill_rows, read_bool(v));
      case 2: return store(out.group_max_distinct_items, platform::json::read_u64(v));
      case 3: return store(out.manual_cut_mark_length_mm, read_f64(v));
      case 4: return store(out.manual_cut_marks_enabled, read_bool(v));
      case 5: return store(out.media_width_mm, read_f64(v));
      case 6: return store(out.min_spacing_mm, read_f64(v));
      case 7: return store(out.opos_mark_clearance_mm, read_f64(v));
      case 8: return store(out.opos_mark_margin_mm, read_f64(v));
      case 9: return store(out.opos_mark_size_mm, read_f64(v));
      case 10: return store(out.opos_mark_spacing_mm, read_f64(v));
      case 11: return store(out.opos_marks_enabled, read_bool(v));
      case 12: return store(out.packing_mode, read_enum<PackingMode>(v, kPackingModes));
      case 13: return store(out.part_gap_mm, read_f64(v));
      case 14: return store(out.part_margin_mm, read_f64(v));
      case 15: return store(out.preferred_sheet_length_mm, read_f64(v));
      case 16: return store(out.preview_margin_mm, read_f64(v));
      default: return store(out.sheet_gap_mm, read_f64(v));
    }
  });
  return finish(std::move(read), out);
}

std::expected<StickerRequest, ReadError> read_request(const RequestValue& value) {
  StickerRequest out;
  auto read = platform::json::read_record(value, kRequestShape, [&](std::size_t i, const RequestValue& v) -> Status {
    switch (i) {
      // read_list applies the given reader to the elements, and an error inside one comes back
      // through store, so a single bad asset or item refuses the whole request.
      case 0: return store(out.assets, platform::json::read_list(v, read_artwork));
      case 1: return store(out.source_assets, platform::json::read_list(v, read_source));
      case 2: return store(out.items, platform::json::read_list(v, read_item));
      default: return store(out.settings, read_settings(v));
    }
  });
  return finish(std::move(read), out);
}

std::expected<StickerDataEnvelope, ReadError> read_envelope(const RequestValue& value) {
  StickerDataEnvelope out;
  // The position is ignored because the envelope has a single field.
  auto read = platform::json::read_record(value, kEnvelopeShape, [&](std::size_t, const RequestValue& v) -> Status {
    return store(out.data, read_request(v));
  });
  return finish(std::move(read), out);
}

std::string parse_failure(const ReadError& error) {
  return "Failed to parse sticker imposition request JSON: " + error.text();
}

}  // namespace

// The inverse of read_enum over the same table, as are the three functions below, so a name given
// here can be read back.
std::string_view packing_mode_name(PackingMode value) {
  return request_texts::name_of(kPackingModes, value);
}
std::string_view bleed_fill_mode_name(BleedFillMode value) {
  return request_texts::name_of(kBleedFillModes, value);
}
std::string_view cut_shape_name(CutShape value) { return request_texts::name_of(kCutShapes, value); }
std::string_view source_trim_mode_name(SourceTrimMode value) {
  return request_texts::name_of(kTrimModes, value);
}

// The wrapped form is tried first. For example {"data": {"items": []}} is read by read_envelope,
// while {"items": []} lacks "data", fails there and is read again as a bare request. Both attempts
// work on the one document built from the text.
std::expected<StickerRequest, std::string> parse_sticker_request(std::string_view text) {
  const platform::json::RequestDocument document(text);
  auto envelope = document.read(read_envelope);
  if (envelope) return std::move(envelope->data);
  // A text that names "data" meant the wrapped form: reading it again as a bare request would
  // skip "data" as an unlisted key and turn a refused request into an empty one.
  const RequestValue* root = document.root();
  // The error reported here is that of the envelope, which describes what is wrong inside "data".
  // A null root or one that is not an object goes on to the bare read, whose error is then the one
  // reported.
  if (root && root->kind() == platform::json::ValueKind::object && root->find_member("data")) {
    return std::unexpected(parse_failure(envelope.error()));
  }
  auto bare = document.read(read_request);
  if (!bare) return std::unexpected(parse_failure(bare.error()));
  return std::move(*bare);
}

}  // namespace tunsel::pdf::impose
