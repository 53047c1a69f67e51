/*
 * Turns a setup into the JSON request of the imposition engine and runs that request either as a
 * plan or as a real export. Both paths take their text from imposition_request_text, so preview
 * and export describe the same job. The setup is checked before the engine is called, and engine
 * errors are reduced to their message.
 */
#include "tunsel-app/imposition/imposition_request.h"

#include "platform/json/writer.h"
#include "tunsel-app/imposition/number_text.h"

namespace tunsel::app {
namespace {

namespace json = platform::json;
using json::Json;

}  // namespace

// The enum value is the index into kFinishingCodes, so the two must keep the same order and
// length.
std::string_view finishing_mode_code(FinishingMode mode) {
  return kFinishingCodes[static_cast<std::size_t>(mode)];
}

Json selection_to_json(const AeroCutSelection& selection) {
  Json out = Json::object();
  out["job"] = selection.job;
  out["machine"] = selection.machine;
  out["rotateArtwork"] = selection.rotate_artwork;
  return out;
}

Json setup_to_imposition_request(const Setup& setup) {
  const bool factory = setup.aero_cut.has_value();
  Json out = Json::object();
  out["customSheetSizeWidth"] = setup.sheet[0];
  out["customSheetSizeHeight"] = setup.sheet[1];
  out["customItemSizeWidth"] = setup.item[0];
  out["customItemSizeHeight"] = setup.item[1];
  // An unset count is sent as 1 with its automatic flag on; a set count is sent with the flag off.
  // Two columns and no rows give 2 and 1, with only the vertical flag true.
  out["numItemsHorizontal"] = setup.columns.value_or(1);
  out["numItemsVertical"] = setup.rows.value_or(1);
  out["automaticNumberOfHorizontalItems"] = !setup.columns.has_value();
  out["automaticNumberOfVerticalItems"] = !setup.rows.has_value();
  // A factory layout keeps the item orientation switch off here and passes the turn in the aeroCut
  // block instead. Crop marks are likewise off for it, whatever the setup says.
  out["automaticItemOrientation"] = factory ? false : setup.rotate_items;
  out["automaticSheetOrientation"] = setup.finishing != FinishingMode::Free;
  // The gutters go out as decimal text, unlike the sizes and the bleed, which are numbers.
  out["spacingHorizontal"] = imposition_number_text(setup.gutter[0]);
  out["spacingVertical"] = imposition_number_text(setup.gutter[1]);
  out["bleed"] = setup.bleed;
  out["bleedType"] = setup.bleed_type;
  out["layout"] = setup.layout;
  out["cropMarks"] = factory ? false : setup.crop_marks;
  out["sourceSizing"] = setup.fit_source ? "FIT_OUTPUT_BOX" : "PRESERVE_ORIGINAL_SIZE";
  out["bindingEdge"] = "LEFT";
  // short_edge counts only when duplex is on; a one-sided setup is SIMPLEX even if the switch is
  // still set.
  out["duplexMode"] = !setup.duplex      ? "SIMPLEX"
                      : setup.short_edge ? "DUPLEX_SHORT_EDGE"
                                         : "DUPLEX_LONG_EDGE";
  out["pagePattern"] = setup.duplex ? "ALTERNATING_PAIRS" : "SEQUENTIAL";
  out["cutStackOptions"] = Json{{"finisher", "GUILLOTINE"}};
  if (factory) {
    // The turn of the artwork is the setup's switch, not the one stored with the selection.
    AeroCutSelection sent = *setup.aero_cut;
    sent.rotate_artwork = setup.rotate_items;
    out["aeroCut"] = selection_to_json(sent);
  }
  // Free finishing leaves the whole block out. In the other modes an unset gap or mark position is
  // written as null, so the key is present but carries no value.
  if (setup.finishing != FinishingMode::Free) {
    Json finishing = Json::object();
    finishing["mode"] = finishing_mode_code(setup.finishing);
    finishing["crosscutGapMm"] = platform::json::value_or_null(setup.crosscut_gap);
    finishing["allowRotation"] = setup.rotate_items;
    finishing["cutMark"] = setup.cut_mark;
    finishing["cutMarkPositionMm"] = platform::json::value_or_null(setup.cut_mark_position);
    out["finishing"] = std::move(finishing);
  }
  return out;
}

std::string imposition_request_text(const Setup& setup) {
  return json::write_compact(setup_to_imposition_request(setup));
}

// A page count of zero is raised to one, so a layout can be planned before any document is open.
std::expected<pdf::impose::Layout, std::string> plan_imposition_preview(const Setup& setup,
                                                                        std::uint64_t page_count) {
  if (auto valid = validate_setup(setup); !valid) return std::unexpected(std::move(valid.error()));
  auto layout = pdf::impose::preview_imposition(imposition_request_text(setup),
                                                std::max<std::uint64_t>(page_count, 1));
  if (!layout) return std::unexpected(std::move(layout.error().message));
  return std::move(*layout);
}

std::expected<pdf::impose::ImpositionOutcome, std::string> run_imposition_export(
    const Setup& setup, std::span<const std::uint8_t> source) {
  // Planning first rejects an impossible setup before the source is processed; the planned layout
  // itself is dropped, as the run returns its own.
  if (auto planned = plan_setup(setup); !planned)
    return std::unexpected(std::move(planned.error()));
  pdf::impose::ImposeWriteOptions options;
  options.flags.registration_marks = true;
  options.flags.keep_document_settings = true;
  options.flags.original_images = true;
  auto outcome = pdf::impose::run_imposition(source, imposition_request_text(setup), options);
  if (!outcome) return std::unexpected(std::move(outcome.error().message));
  return std::move(*outcome);
}

}  // namespace tunsel::app
