// Reading the imposition request text into its records.
#include "impose/request/request_texts.h"
#include "platform/json/request_reader.h"
#include "tunsel-pdf/impose/request.h"

namespace tunsel::pdf::impose {
namespace {

using platform::json::kRequired;
using platform::json::RecordReader;
using platform::json::UnknownKeys;
using namespace request_texts;

// The finishing options. A request must name its mode, and the text is looked up in kModes by
// position, so that table has to keep the enumeration's order. The reader is told to refuse a key
// outside these five.
const RecordReader<Options> kOptions{"Options",
                                     {{"mode", &Options::mode, kModes, kRequired},
                                      {"allowRotation", &Options::allow_rotation},
                                      {"crosscutGapMm", &Options::crosscut_gap_mm},
                                      {"cutMark", &Options::cut_mark},
                                      {"cutMarkPositionMm", &Options::cut_mark_position_mm}},
                                     UnknownKeys::Refuse};

// The record under "aeroCut". It needs a job, while machine and rotateArtwork may be left out; as
// with kOptions, an unknown key is refused and not passed over.
const RecordReader<Selection> kSelection{"Selection",
                                         {{"job", &Selection::job, kRequired},
                                          {"machine", &Selection::machine},
                                          {"rotateArtwork", &Selection::rotate_artwork}},
                                         UnknownKeys::Refuse};

// A request may leave out "cutStackOptions" altogether, but once it sends that object, finisher
// has to be in it.
const RecordReader<CutStackOptions> kCutStack{
    "CutStackOptions", {{"finisher", &CutStackOptions::finisher, kFinishers, kRequired}}};

// One entry of "manualPageAssignments". The three indexes together say which page goes in which
// slot of which sheet, so an entry that lacks one of them is refused.
const RecordReader<ManualPageAssignment> kAssignment{
    "ManualPageAssignment",
    {{"sheetIndex", &ManualPageAssignment::sheet_index, kRequired},
     {"slotIndex", &ManualPageAssignment::slot_index, kRequired},
     {"pageIndex", &ManualPageAssignment::page_index, kRequired}}};

using Data = ImpositionDataInput;
// No key here is marked required, so a missing one is not an error at this level. The nested
// readers are used while this constant is built, so they have to stay defined above it.
const RecordReader<Data> kData{
    "ImpositionDataInput",
    {
        {"finishing", &Data::finishing, kOptions},
        {"aeroCut", &Data::aero_cut, kSelection},
        {"customSheetSizeWidth", &Data::custom_sheet_size_width},
        {"customSheetSizeHeight", &Data::custom_sheet_size_height},
        {"customItemSizeWidth", &Data::custom_item_size_width},
        {"customItemSizeHeight", &Data::custom_item_size_height},
        {"numItemsHorizontal", &Data::num_items_horizontal},
        {"numItemsVertical", &Data::num_items_vertical},
        {"spacingHorizontal", &Data::spacing_horizontal},
        {"spacingVertical", &Data::spacing_vertical},
        {"bleed", &Data::bleed},
        {"bleedType", &Data::bleed_type, kBleedTypes},
        {"sourceSizing", &Data::source_sizing, kSourceSizings},
        {"sourceScaleAxis", &Data::source_scale_axis, kScaleAxes},
        {"cropMarks", &Data::crop_marks},
        {"layout", &Data::layout, kLayoutModes},
        {"cutStackOptions", &Data::cut_stack_options, kCutStack},
        {"pagePattern", &Data::page_pattern},
        {"sourcePageCount", &Data::source_page_count},
        {"manualPageAssignments", &Data::manual_page_assignments, kAssignment},
        {"pagesPerSignature", &Data::pages_per_signature},
        {"bindingEdge", &Data::binding_edge},
        {"duplexMode", &Data::duplex_mode},
        {"backPageRotation", &Data::back_page_rotation},
        {"frontBackAlignment", &Data::front_back_alignment},
        {"mirrorBack", &Data::mirror_back},
        {"automaticSheetOrientation", &Data::automatic_sheet_orientation},
        {"automaticItemOrientation", &Data::automatic_item_orientation},
        {"automaticNumberOfHorizontalItems", &Data::automatic_number_of_horizontal_items},
        {"automaticNumberOfVerticalItems", &Data::automatic_number_of_vertical_items},
        {"automaticSpacingHorizontal", &Data::automatic_spacing_horizontal},
        {"automaticSpacingVertical", &Data::automatic_spacing_vertical},
    }};

// The wrapped form of a request. Because "data" is required, an object without it fails this
// reader, and that failure is what sends parse_imposition_request on to the bare form.
const RecordReader<ImpositionEnvelope> kEnvelope{
    "ImpositionEnvelope", {{"data", &ImpositionEnvelope::data, kData, kRequired}}};

}  // namespace

// Accepts two shapes: {"data": {"layout": "N_UP"}} is read through kEnvelope, and {"layout":
// "N_UP"} fails there and is read through kData.
std::expected<ImpositionDataInput, std::string> parse_imposition_request(std::string_view text) {
  const platform::json::RequestDocument document(text);
  // The envelope's error is dropped here, so a mistake inside "data" is not reported from this
  // attempt.
  if (auto envelope = document.read(kEnvelope)) return std::move(envelope->data);
  auto bare = document.read(kData);
  if (!bare) {
    // The reported error comes from the bare reading, even when the text was meant as an envelope.
    return std::unexpected("Failed to parse imposition request JSON: " + bare.error().text());
  }
  return std::move(*bare);
}

}  // namespace tunsel::pdf::impose
