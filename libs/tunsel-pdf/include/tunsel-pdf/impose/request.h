// The imposition request as read from its JSON text: plain records that own their contents.
//
// All lengths are millimetres. Field names are the request's camelCase keys in snake_case;
// the comment on each field gives its JSON key where that is not obvious. Reading the text
// (`parse_imposition_request`) fills every missing key with the value given here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::pdf::impose {

enum class BleedType : std::uint8_t {
  NoBleed,
  BleedIncluded,
  OnePointFiveMmScale,
  TwoMmMirror,
  DifferentialDiffusion,
  ContentAwareFast,
};

enum class SourceSizing : std::uint8_t { PreserveOriginalSize, FitOutputBox };

enum class SourceScaleAxis : std::uint8_t { Auto, Width, Height };

enum class LayoutMode : std::uint8_t { StepAndRepeat, Booklet, NUp, CutStack, Shuffle, DutchCut };

// Automatic AeroCut finishing mode.
enum class Mode : std::uint8_t { Free, AerocutOnly, AerocutGuillotine };

// What separates the piles of a cut stack.
enum class Finisher : std::uint8_t { Guillotine, AutomaticCutter };

// The request texts of the enumerations ("NO_BLEED", "STEP_AND_REPEAT", "AEROCUT_ONLY" ...).
std::string_view bleed_type_name(BleedType value);
std::string_view source_sizing_name(SourceSizing value);
std::string_view source_scale_axis_name(SourceScaleAxis value);
std::string_view layout_mode_name(LayoutMode value);
std::string_view finishing_mode_name(Mode value);
std::string_view finisher_name(Finisher value);

// "finishing": automatic AeroCut finishing.
struct Options {
  Mode mode = Mode::Free;  // required in the request
  bool allow_rotation = true;
  std::optional<double> crosscut_gap_mm;  // "crosscutGapMm"
  bool cut_mark = true;
  std::optional<double> cut_mark_position_mm;  // "cutMarkPositionMm"
};

// "aeroCut": an AeroCut X factory job.
struct Selection {
  std::uint16_t job = 0;  // required in the request
  std::uint8_t machine = 0;
  bool rotate_artwork = false;
};

struct CutStackOptions {
  Finisher finisher = Finisher::Guillotine;  // required in the request
};

// One manual placement; all three indices count from 0.
struct ManualPageAssignment {
  std::uint64_t sheet_index = 0;  // sheet side of the final side list
  std::uint64_t slot_index = 0;
  std::uint64_t page_index = 0;
};

// The request (the value of "data", or the bare object).
struct ImpositionDataInput {
  std::optional<Options> finishing;
  std::optional<Selection> aero_cut;  // "aeroCut"
  double custom_sheet_size_width = 0;
  double custom_sheet_size_height = 0;
  double custom_item_size_width = 0;
  double custom_item_size_height = 0;
  std::uint64_t num_items_horizontal = 0;
  std::uint64_t num_items_vertical = 0;
  std::string spacing_horizontal;  // comma-separated gutters in mm
  std::string spacing_vertical;
  double bleed = 0;
  BleedType bleed_type = BleedType::BleedIncluded;
  SourceSizing source_sizing = SourceSizing::PreserveOriginalSize;
  SourceScaleAxis source_scale_axis = SourceScaleAxis::Auto;
  bool crop_marks = false;
  LayoutMode layout = LayoutMode::StepAndRepeat;
  std::optional<CutStackOptions> cut_stack_options;
  std::optional<std::string> page_pattern;
  std::optional<std::uint64_t> source_page_count;
  std::vector<ManualPageAssignment> manual_page_assignments;
  std::optional<std::uint64_t> pages_per_signature;
  std::optional<std::string> binding_edge;
  std::optional<std::string> duplex_mode;
  std::optional<std::string> back_page_rotation;
  bool front_back_alignment = false;
  bool mirror_back = false;
  bool automatic_sheet_orientation = false;
  bool automatic_item_orientation = false;
  bool automatic_number_of_horizontal_items = false;
  bool automatic_number_of_vertical_items = false;
  bool automatic_spacing_horizontal = false;
  bool automatic_spacing_vertical = false;
};

// The whole request text in its wrapped form {"data": {...}}.
struct ImpositionEnvelope {
  ImpositionDataInput data;
};

// Reads the request text: first as {"data": {...}}, then, when that fails, as the bare request.
// Error: "Failed to parse imposition request JSON: {message of the second attempt}".
std::expected<ImpositionDataInput, std::string> parse_imposition_request(std::string_view text);

}  // namespace tunsel::pdf::impose
