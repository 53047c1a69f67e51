// The imposition job: the request read, checked and fitted, with its geometry in points.
//
// Lengths in the job are points, converted from millimetres with 2.83465 pt/mm; the two gutter
// lists stay in millimetres. Every failure is one text: an upper-case code ("IMPOSITION_…",
// "AEROCUT_…", "FINISHING_…") or an English message, turned into a user message and a
// kebab-case code by `imposition_error_message` (error_codes.h).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/impose/aerocut.h"
#include "tunsel-pdf/impose/finishing.h"
#include "tunsel-pdf/impose/grid_fit.h"
#include "tunsel-pdf/impose/request.h"

namespace tunsel::pdf::impose {

inline constexpr double kImposePointsPerMm = 2.83465;

struct ImpositionJob {
  double sheet_width_pt = 0;
  double sheet_height_pt = 0;
  double item_width_pt = 0;
  double item_height_pt = 0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  std::vector<double> column_spacings_mm;  // at least columns - 1 entries
  std::vector<double> row_spacings_mm;     // at least rows - 1 entries
  double bleed_pt = 0;
  double crop_mark_far_pt = 17.0079;   // outer end of a crop-mark line from the trim corner
  double crop_mark_near_pt = 8.50395;  // inner end
  bool items_rotated = false;
  std::optional<double> source_width_pt;
  std::optional<double> source_height_pt;
  double source_scale = 1.0;
  bool source_scaled = false;
  double size_tolerance_pt = 0.283465;  // 0.1 mm: closer sizes are not scaled
  std::optional<Plan> finishing_plan;
  std::optional<MachineLayout> machine_layout;
  LayoutMode layout = LayoutMode::StepAndRepeat;
  BleedType bleed_type = BleedType::BleedIncluded;
  SourceSizing source_sizing = SourceSizing::PreserveOriginalSize;
  SourceScaleAxis source_scale_axis = SourceScaleAxis::Auto;
  std::optional<Finisher> finisher;
  bool crop_marks = false;
  bool front_back_alignment = false;
  bool mirror_back = false;
  bool automatic_sheet_orientation = false;
  bool automatic_item_orientation = false;
  bool automatic_columns = false;
  bool automatic_rows = false;
  bool automatic_column_spacing = false;
  bool automatic_row_spacing = false;
  std::optional<std::string> page_pattern;
  std::optional<std::string> binding_edge;
  std::optional<std::string> duplex_mode;
  std::optional<std::string> back_page_rotation;
  std::optional<std::uint64_t> pages_per_signature;
  std::optional<std::uint64_t> source_page_count;
  std::vector<ManualPageAssignment> manual_page_assignments;

  // Records the source artwork size (points) and the scale that makes it fill the item.
  void set_source_size(double width_pt, double height_pt);

  // Front and back of one physical sheet follow each other: "BOOKLET", or a duplex mode of
  // exactly "DUPLEX_LONG_EDGE" or "DUPLEX_SHORT_EDGE".
  bool two_sided() const;
  bool duplex() const;
};

// Checks the page pattern, fits the items (finishing plan, free grid or factory job) and fills
// the job. Errors: "Unknown page pattern" or the fitting's code.
std::expected<ImpositionJob, std::string> build_imposition_job(const ImpositionDataInput& request);

}  // namespace tunsel::pdf::impose
