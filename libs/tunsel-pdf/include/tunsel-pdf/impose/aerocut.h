// AeroCut X factory jobs: the fixed layouts on a 320 × 450 mm portrait sheet fed by its top
// edge, their check against a request, the marks and barcode drawn on the sheet, and the
// Code 128 job barcode. Lengths in mm; positions from the sheet's top-left corner, y down.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/impose/grid_fit.h"
#include "tunsel-pdf/impose/request.h"

namespace tunsel::pdf::impose {

inline constexpr double kAeroCutSheetWidthMm = 320.0;
inline constexpr double kAeroCutSheetHeightMm = 450.0;

// One row of the factory job table.
struct AeroCutFactoryJob {
  std::uint16_t job = 0;
  std::string_view name;
  double item_width_mm = 0;
  double item_height_mm = 0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  double column_gutter_mm = 0;
  double row_gutter_mm = 0;
  double side_margin_mm = 0;  // left and right
  double top_margin_mm = 0;   // from the top edge, which feeds first
  double registration_mark_top_mm = 0;
  double barcode_top_mm = 0;
  std::string_view template_link;

  double grid_width_mm() const;
  double grid_height_mm() const;
  double bottom_margin_mm() const;
};

// The factory job as drawn on the sheet and reported.
struct MachineLayout {
  std::string model;  // "Uchida AeroCut X"
  std::uint16_t job = 0;
  std::uint8_t machine = 0;           // 0 to 9
  std::string revision;               // ends in "-sra3/1"
  std::string feed_edge;              // "TOP"
  std::array<double, 2> origin_mm{};  // [side margin, top margin]
  Box registration_mark_mm;
  std::string barcode;  // payload, "ACX" + machine + job
  Box barcode_mm;
  double quiet_zone_mm = 0;
  bool marks_front_only = true;
  std::string source;  // link to the published template
};

// The row of `job`, or nothing outside the table (including its empty places).
std::optional<AeroCutFactoryJob> aerocut_factory_job(std::uint16_t job);

// Checks the request against the selected factory job. Errors are codes:
// "AEROCUT_UNSUPPORTED_PRESET", "AEROCUT_INVALID_MACHINE", "AEROCUT_GEOMETRY_CONFLICT",
// "IMPOSITION_INVALID_BLEED" or "AEROCUT_BLEED_EXCEEDS_MARGIN".
struct AeroCutFit {
  GridFit fit;
  MachineLayout machine_layout;
};
std::expected<AeroCutFit, std::string> validate_aerocut_layout(const ImpositionDataInput& request,
                                                               const Selection& selection);

// Error: "AEROCUT_INVALID_MACHINE" for a machine number above 9.
std::expected<MachineLayout, std::string> aerocut_machine_layout(const AeroCutFactoryJob& job,
                                                                 std::uint8_t machine);

// True when every comma-separated piece of `text` reads as a number within 1e-9 of
// `gutter_mm`; a blank text matches.
bool spacing_matches_pitch(std::string_view text, double gutter_mm);

// The Code 128 symbol of `payload` encoded wholly in code set B: start B, one character per
// payload character, the modulo-103 check character and the stop pattern; one entry per
// module, 1 a bar and 0 a space (112 modules for seven characters). Empty when the encoder
// refuses the text (a character outside code set B).
std::vector<std::uint8_t> encode_aerocut_barcode(std::string_view payload);

}  // namespace tunsel::pdf::impose
