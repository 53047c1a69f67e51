// Reading the imposition request text into its records.
#include "tunsel-pdf/impose/job.h"

#include "platform/json/request_reader.h"
#include "impose/layout/request_texts.h"
#include "impose/request/field_reading.h"

namespace tunsel::pdf::impose {
namespace {

using platform::json::ReadError;
using platform::json::RecordField;
using platform::json::RecordShape;
using platform::json::RequestValue;
using platform::json::UnknownKeys;
using request_reading::finish;
using request_reading::read_enum;
using request_reading::store;
using Status = std::expected<void, ReadError>;
using namespace request_texts;

constexpr RecordField kOptionsFields[] = {
    {"mode", true}, {"allowRotation"}, {"crosscutGapMm"}, {"cutMark"}, {"cutMarkPositionMm"}};
constexpr RecordShape kOptionsShape{"Options", kOptionsFields, UnknownKeys::refuse};

constexpr RecordField kSelectionFields[] = {{"job", true}, {"machine"}, {"rotateArtwork"}};
constexpr RecordShape kSelectionShape{"Selection", kSelectionFields, UnknownKeys::refuse};

constexpr RecordField kCutStackFields[] = {{"finisher", true}};
constexpr RecordShape kCutStackShape{"CutStackOptions", kCutStackFields};

constexpr RecordField kAssignmentFields[] = {
    {"sheetIndex", true}, {"slotIndex", true}, {"pageIndex", true}};
constexpr RecordShape kAssignmentShape{"ManualPageAssignment", kAssignmentFields};

constexpr RecordField kDataFields[] = {
    {"finishing"},
    {"aeroCut"},
    {"customSheetSizeWidth"},
    {"customSheetSizeHeight"},
    {"customItemSizeWidth"},
    {"customItemSizeHeight"},
    {"numItemsHorizontal"},
    {"numItemsVertical"},
    {"spacingHorizontal"},
    {"spacingVertical"},
    {"bleed"},
    {"bleedType"},
    {"sourceSizing"},
    {"sourceScaleAxis"},
    {"cropMarks"},
    {"layout"},
    {"cutStackOptions"},
    {"pagePattern"},
    {"sourcePageCount"},
    {"manualPageAssignments"},
    {"pagesPerSignature"},
    {"bindingEdge"},
    {"duplexMode"},
    {"backPageRotation"},
    {"frontBackAlignment"},
    {"mirrorBack"},
    {"automaticSheetOrientation"},
    {"automaticItemOrientation"},
    {"automaticNumberOfHorizontalItems"},
    {"automaticNumberOfVerticalItems"},
    {"automaticSpacingHorizontal"},
    {"automaticSpacingVertical"},
};
constexpr RecordShape kDataShape{"ImpositionDataInput", kDataFields};

constexpr RecordField kEnvelopeFields[] = {{"data", true}};
constexpr RecordShape kEnvelopeShape{"ImpositionEnvelope", kEnvelopeFields};

std::expected<Options, ReadError> read_options(const RequestValue& value) {
  Options out;
  auto read = platform::json::read_record(value, kOptionsShape, [&](std::size_t i, const RequestValue& v) -> Status {
    switch (i) {
      case 0: return store(out.mode, read_enum<Mode>(v, kModes));
      case 1: return store(out.allow_rotation, platform::json::read_bool(v));
      case 2: return store(out.crosscut_gap_mm, platform::json::read_optional(v, platform::json::read_f64));
      case 3: return store(out.cut_mark, platform::json::read_bool(v));
      default: return store(out.cut_mark_position_mm, platform::json::read_optional(v, platform::json::read_f64));
    }
  });
  return finish(std::move(read), out);
}

std::expected<Selection, ReadError> read_selection(const RequestValue& value) {
  Selection out;
  auto read = platform::json::read_record(value, kSelectionShape, [&](std::size_t i, const RequestValue& v) -> Status {
    switch (i) {
      case 0: return store(out.job, platform::json::read_u16(v));
      case 1: return store(out.machine, platform::json::read_u8(v));
      default: return store(out.rotate_artwork, platform::json::read_bool(v));
    }
  });
  return finish(std::move(read), out);
}

std::expected<CutStackOptions, ReadError> read_cut_stack(const RequestValue& value) {
  CutStackOptions out;
  auto read = platform::json::read_record(value, kCutStackShape, [&](std::size_t, const RequestValue& v) -> Status {
    return store(out.finisher, read_enum<Finisher>(v, kFinishers));
  });
  return finish(std::move(read), out);
}

std::expected<ManualPageAssignment, ReadError> read_assignment(const RequestValue& value) {
  ManualPageAssignment out;
  auto read = platform::json::read_record(value, kAssignmentShape, [&](std::size_t i, const RequestValue& v) -> Status {
    switch (i) {
      case 0: return store(out.sheet_index, platform::json::read_u64(v));
      case 1: return store(out.slot_index, platform::json::read_u64(v));
      default: return store(out.page_index, platform::json::read_u64(v));
    }
  });
  return finish(std::move(read), out);
}

std::expected<ImpositionDataInput, ReadError> read_data_input(const RequestValue& value) {
  ImpositionDataInput out;
  auto field = [&](std::size_t i, const RequestValue& v) -> Status {
    using platform::json::read_bool, platform::json::read_f64, platform::json::read_optional, platform::json::read_string,
        platform::json::read_u64;
    switch (i) {
      case 0: return store(out.finishing, read_optional(v, read_options));
      case 1: return store(out.aero_cut, read_optional(v, read_selection));
      case 2: return store(out.custom_sheet_size_width, read_f64(v));
      case 3: return store(out.custom_sheet_size_height, read_f64(v));
      case 4: return store(out.custom_item_size_width, read_f64(v));
      case 5: return store(out.custom_item_size_height, read_f64(v));
      case 6: return store(out.num_items_horizontal, read_u64(v));
      case 7: return store(out.num_items_vertical, read_u64(v));
      case 8: return store(out.spacing_horizontal, read_string(v));
      case 9: return store(out.spacing_vertical, read_string(v));
      case 10: return store(out.bleed, read_f64(v));
      case 11: return store(out.bleed_type, read_enum<BleedType>(v, kBleedTypes));
      case 12: return store(out.source_sizing, read_enum<SourceSizing>(v, kSourceSizings));
      case 13: return store(out.source_scale_axis, read_enum<SourceScaleAxis>(v, kScaleAxes));
      case 14: return store(out.crop_marks, read_bool(v));
      case 15: return store(out.layout, read_enum<LayoutMode>(v, kLayoutModes));
      case 16: return store(out.cut_stack_options, read_optional(v, read_cut_stack));
      case 17: return store(out.page_pattern, read_optional(v, read_string));
      case 18: return store(out.source_page_count, read_optional(v, read_u64));
      case 19: return store(out.manual_page_assignments, platform::json::read_list(v, read_assignment));
      case 20: return store(out.pages_per_signature, read_optional(v, read_u64));
      case 21: return store(out.binding_edge, read_optional(v, read_string));
      case 22: return store(out.duplex_mode, read_optional(v, read_string));
      case 23: return store(out.back_page_rotation, read_optional(v, read_string));
      case 24: return store(out.front_back_alignment, read_bool(v));
      case 25: return store(out.mirror_back, read_bool(v));
      case 26: return store(out.automatic_sheet_orientation, read_bool(v));
      case 27: return store(out.automatic_item_orientation, read_bool(v));
      case 28: return store(out.automatic_number_of_horizontal_items, read_bool(v));
      case 29: return store(out.automatic_number_of_vertical_items, read_bool(v));
      case 30: return store(out.automatic_spacing_horizontal, read_bool(v));
      default: return store(out.automatic_spacing_vertical, read_bool(v));
    }
  };
  return finish(platform::json::read_record(value, kDataShape, field), out);
}

std::expected<ImpositionEnvelope, ReadError> read_envelope(const RequestValue& value) {
  ImpositionEnvelope out;
  auto read = platform::json::read_record(value, kEnvelopeShape, [&](std::size_t, const RequestValue& v) -> Status {
    return store(out.data, read_data_input(v));
  });
  return finish(std::move(read), out);
}

}  // namespace

std::expected<ImpositionDataInput, std::string> parse_imposition_request(std::string_view text) {
  const platform::json::RequestDocument document(text);
  if (auto envelope = document.read(read_envelope)) return std::move(envelope->data);
  auto bare = document.read(read_data_input);
  if (!bare) {
    return std::unexpected("Failed to parse imposition request JSON: " + bare.error().text());
  }
  return std::move(*bare);
}

}  // namespace tunsel::pdf::impose
