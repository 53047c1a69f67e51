/*
 * Builds the JSON that describes an imposition: the sheet layout with its slots and sides, the
 * finishing plan with its cuts and blocks, the source document and the warnings.
 * serialize_impose_layout is the entry for a whole layout and calls the smaller serializers for
 * the parts it nests. Data flows one way, from const structs into fresh Json values, so the
 * functions share no state and can be called in any order. A missing optional part is shown either
 * by leaving its key out or by writing null, depending on the field.
 */
#include "tunsel-cli/reports/impose_report.h"

#include <array>
#include <span>

#include "platform/json/box_object.h"

namespace tunsel::cli {
namespace {

template <class T>
Json array_of(std::span<const T> values) {
  // Starting from an explicit empty array makes an empty span come out as [] and not as a null
  // value.
  Json out = Json::array();
  for (const T& value : values) out.push_back(value);
  return out;
}

// Template deduction does not look through the conversion from std::array to std::span, so the
// container overloads make it themselves. Naming the span type in the call also selects the
// overload above rather than this one again.
template <class T, std::size_t N>
Json array_of(const std::array<T, N>& values) {
  return array_of(std::span<const T>(values));
}

// The elements must be stored contiguously, which rules out a vector of bool, because no span can
// be made over its packed bits.
template <class T>
Json array_of(const std::vector<T>& values) {
  return array_of(std::span<const T>(values));
}

}  // namespace

Json serialize_rect_xywh(const Box& rect) {
  return platform::json::box_object(rect.x, rect.y, rect.width, rect.height);
}

Json serialize_layout_slot(const pdf::impose::Slot& slot) {
  Json out = Json::object();
  out["index"] = slot.index;
  out["column"] = slot.column;
  out["row"] = slot.row;
  out["x_mm"] = slot.x_mm;
  out["y_mm"] = slot.y_mm;
  return out;
}

Json serialize_source_info(const pdf::impose::SourceInfo& source) {
  Json out = Json::object();
  out["content_type"] = source.content_type;
  out["pages"] = source.pages;
  out["printable_annotation_pages"] = array_of(source.printable_annotation_pages);
  out["distrusted_box_pages"] = array_of(source.distrusted_box_pages);
  out["has_layers"] = source.has_layers;
  out["has_output_intents"] = source.has_output_intents;
  out["converted_images"] = source.converted_images;
  return out;
}

Json serialize_machine_layout(const pdf::impose::MachineLayout& machine) {
  Json out = Json::object();
  out["model"] = machine.model;
  out["job"] = machine.job;
  out["machine"] = machine.machine;
  out["revision"] = machine.revision;
  out["feed_edge"] = machine.feed_edge;
  out["origin_mm"] = array_of(machine.origin_mm);
  out["registration_mark_mm"] = serialize_rect_xywh(machine.registration_mark_mm);
  out["barcode"] = machine.barcode;
  out["barcode_mm"] = serialize_rect_xywh(machine.barcode_mm);
  out["quiet_zone_mm"] = machine.quiet_zone_mm;
  out["marks_front_only"] = machine.marks_front_only;
  out["source"] = machine.source;
  return out;
}

// The pages key appears just when the warning names pages. Its absence therefore stands for an
// empty list, in contrast to the page lists of the source info, which are written as [] when
// empty.
Json serialize_impose_finding(const pdf::impose::ImpositionWarning& warning) {
  Json out = Json::object();
  out["code"] = warning.code;
  out["severity"] = warning.severity;
  if (!warning.pages.empty()) out["pages"] = array_of(warning.pages);
  out["message"] = warning.message;
  return out;
}

Json serialize_aerocut_block(const pdf::impose::Block& block) {
  Json out = Json::object();
  out["lane"] = block.lane;
  out["row"] = block.row;
  out["x_mm"] = block.x_mm;
  out["y_mm"] = block.y_mm;
  out["width_mm"] = block.width_mm;
  out["height_mm"] = block.height_mm;
  out["columns"] = block.columns;
  out["rows"] = block.rows;
  // Elements go into the array as they are, so they must convert to Json directly; the slots of a
  // layout go through serialize_layout_slot instead.
  out["slots"] = array_of(block.slots);
  return out;
}

Json serialize_guillotine_cuts(const pdf::impose::GuillotineCuts& cuts) {
  Json out = Json::object();
  out["block_width_mm"] = cuts.block_width_mm;
  out["block_height_mm"] = cuts.block_height_mm;
  out["columns"] = cuts.columns;
  out["rows"] = cuts.rows;
  out["x_cuts_mm"] = array_of(cuts.x_cuts_mm);
  out["y_cuts_mm"] = array_of(cuts.y_cuts_mm);
  return out;
}

Json serialize_aerocut_plan(const pdf::impose::Plan& plan) {
  Json out = Json::object();
  // The name comes from the same call that serialize_aerocut_options uses, so the plan and the
  // options spell a mode alike.
  out["mode"] = pdf::impose::finishing_mode_name(plan.mode);
  out["feed_edge"] = plan.feed_edge;
  out["sheet_mm"] = array_of(plan.sheet_mm);
  out["item_mm"] = array_of(plan.item_mm);
  out["item_rotated"] = plan.item_rotated;
  out["origin_mm"] = array_of(plan.origin_mm);
  out["lane_items"] = array_of(plan.lane_items);
  out["items_per_block_row"] = plan.items_per_block_row;
  out["block_rows"] = plan.block_rows;
  out["slitter_gap_mm"] = plan.slitter_gap_mm;
  out["crosscut_gap_mm"] = plan.crosscut_gap_mm;
  out["internal_gap_mm"] = plan.internal_gap_mm;
  out["minimum_bleed_between_items_mm"] = array_of(plan.minimum_bleed_between_items_mm);
  out["capacity"] = plan.capacity;
  out["filled_per_physical_sheet"] = array_of(plan.filled_per_physical_sheet);
  out["total_pieces"] = plan.total_pieces;
  out["utilization_percent"] = plan.utilization_percent;
  out["waste_mm2"] = plan.waste_mm2;
  // Each trim is a sequence of its own, so the result is an array of arrays. Two trims of two
  // numbers come out as [[10, 20], [30, 40]].
  Json trims = Json::array();
  for (const auto& trim : plan.slitter_trims_mm) trims.push_back(array_of(trim));
  out["slitter_trims_mm"] = std::move(trims);
  out["crosscuts_mm"] = array_of(plan.crosscuts_mm);
  out["cut_mark_enabled"] = plan.cut_mark_enabled;
  out["cut_mark_mm"] = serialize_rect_xywh(plan.cut_mark_mm);
  out["first_cut_from_mark_mm"] = plan.first_cut_from_mark_mm;
  Json blocks = Json::array();
  for (const pdf::impose::Block& block : plan.blocks)
    blocks.push_back(serialize_aerocut_block(block));
  out["blocks"] = std::move(blocks);
  Json guillotine = Json::array();
  for (const auto& cuts : plan.guillotine) guillotine.push_back(serialize_guillotine_cuts(cuts));
  out["guillotine"] = std::move(guillotine);
  out["extra_cut_positions"] = plan.extra_cut_positions;
  return out;
}

Json serialize_impose_layout(const pdf::impose::Layout& layout) {
  Json out = Json::object();
  // These two keys are left out when the layout has no such part. The test has to come before the
  // dereference, which needs a value to be there.
  if (layout.finishing) out["finishing"] = serialize_aerocut_plan(*layout.finishing);
  if (layout.aero_cut) out["aero_cut"] = serialize_machine_layout(*layout.aero_cut);
  out["sheet_mm"] = array_of(layout.sheet_mm);
  out["item_mm"] = array_of(layout.item_mm);
  out["item_rotated"] = layout.item_rotated;
  out["columns"] = layout.columns;
  out["rows"] = layout.rows;
  out["spacing_horizontal_mm"] = array_of(layout.spacing_horizontal_mm);
  out["spacing_vertical_mm"] = array_of(layout.spacing_vertical_mm);
  out["bleed_mm"] = layout.bleed_mm;
  out["bleed_type"] = layout.bleed_type;
  out["layout"] = layout.layout;
  out["crop_marks"] = layout.crop_marks;
  out["two_sided"] = layout.two_sided;
  Json slots = Json::array();
  for (const pdf::impose::Slot& slot : layout.slots) slots.push_back(serialize_layout_slot(slot));
  out["slots"] = std::move(slots);
  Json sheets = Json::array();
  // One inner array is written per side, and an entry without a page becomes null so that later
  // entries keep their positions. A side holding 3, nothing and 4 gives [3, null, 4].
  for (const auto& side : layout.sheets) {
    Json entries = Json::array();
    for (const auto& page : side) entries.push_back(page ? Json(*page) : Json(nullptr));
    sheets.push_back(std::move(entries));
  }
  out["sheets"] = std::move(sheets);
  out["warnings"] = array_of(layout.warnings);
  return out;
}

// Keys are camelCase here and snake_case in the layouts and plans above. An unset gap or mark
// position is written as null, which keeps it apart from a set value of 0.
Json serialize_aerocut_options(const pdf::impose::Options& options) {
  Json out = Json::object();
  out["mode"] = pdf::impose::finishing_mode_name(options.mode);
  out["allowRotation"] = options.allow_rotation;
  out["crosscutGapMm"] = options.crosscut_gap_mm ? Json(*options.crosscut_gap_mm) : Json(nullptr);
  out["cutMark"] = options.cut_mark;
  out["cutMarkPositionMm"] =
      options.cut_mark_position_mm ? Json(*options.cut_mark_position_mm) : Json(nullptr);
  return out;
}

}  // namespace tunsel::cli
