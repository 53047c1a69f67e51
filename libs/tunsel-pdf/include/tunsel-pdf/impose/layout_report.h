// The layout report of an imposition and the entry points that build it without a source.
//
// Report lengths are millimetres rounded to 0.001 (halves away from zero); slot positions are
// measured from the sheet's top-left corner, y down.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/impose/aerocut.h"
#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/finishing.h"
#include "tunsel-pdf/impose/job.h"
#include "tunsel-pdf/impose/slots.h"

namespace tunsel::pdf::impose {

struct Slot {
  std::uint64_t index = 0;
  std::uint64_t column = 0;
  std::uint64_t row = 0;
  double x_mm = 0;  // sheet's left edge to the item's left edge
  double y_mm = 0;  // sheet's top edge to the item's top edge
};

struct Layout {
  std::optional<Plan> finishing;  // with filled_per_physical_sheet and total_pieces set
  std::optional<MachineLayout> aero_cut;
  std::array<double, 2> sheet_mm{};
  std::array<double, 2> item_mm{};
  bool item_rotated = false;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  std::vector<double> spacing_horizontal_mm;
  std::vector<double> spacing_vertical_mm;
  double bleed_mm = 0;
  std::string bleed_type;
  std::string layout;
  bool crop_marks = false;
  bool two_sided = false;
  std::vector<Slot> slots;
  std::vector<std::vector<std::optional<std::uint64_t>>> sheets;  // 1-based page numbers
  std::vector<std::string> warnings;                              // "outer-clearance"
};

// Source facts returned with an imposed PDF.
struct SourceInfo {
  std::string content_type;
  std::uint64_t pages = 0;
  std::vector<std::uint64_t> printable_annotation_pages;
  std::vector<std::uint64_t> distrusted_box_pages;
  bool has_layers = false;
  bool has_output_intents = false;
  bool converted_images = false;
};

struct ImpositionOutcome {
  std::vector<std::uint8_t> pdf;
  Layout layout;
  SourceInfo source;
  std::uint64_t sheet_pages = 0;
};

// Lower-left corner of the grid on the sheet, points.
struct GridPlacement {
  double x_pt = 0;
  double y_pt = 0;
};
GridPlacement grid_placement(const ImpositionJob& job);

// "application/pdf", "image/jpeg", "image/png", "image/tiff", "image/webp", or nothing.
std::optional<std::string> source_content_type(std::span<const std::uint8_t> bytes);

// value_pt in mm rounded to 0.001 mm, halves away from zero.
double round_report_mm(double value_pt);

std::vector<Slot> slots_to_report(std::span<const SlotPosition> slots, GridPlacement placement,
                                  const ImpositionJob& job);

std::expected<Layout, ImpositionError> describe_imposition_layout(const ImpositionJob& job,
                                                                  std::uint64_t page_count);

// Reads the request, builds the job and describes it for `page_count` source pages.
std::expected<Layout, ImpositionError> preview_imposition(std::string_view request_text,
                                                          std::uint64_t page_count);

struct ImpositionWarning {
  std::vector<std::uint64_t> pages;
  std::string code;
  std::string severity;  // "warning" or "info"
  std::string message;
};

// The warnings of a finished imposition, in a fixed order, each at most once.
std::vector<ImpositionWarning> imposition_warning_text(const ImpositionOutcome& outcome);

}  // namespace tunsel::pdf::impose
