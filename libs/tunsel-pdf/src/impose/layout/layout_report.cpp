/*
 * Describes a finished job for display: where the grid sits on the sheet, which page lands in
 * which slot, and which warnings apply. preview_imposition runs the chain from request text
 * through job to layout, needing only a page count and not the source document. Job geometry is in
 * points with y growing upwards from the bottom edge, while the report gives rounded millimetres
 * measured from the top, so the conversions here must stay consistent with grid_slots. Separate
 * helpers recognise a source file by its leading bytes and turn an outcome into warning texts.
 */
#include "tunsel-pdf/impose/layout_report.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tunsel::pdf::impose {
namespace {

// Room that crop marks need outside the trim, points (6.264582929109414 mm).
constexpr double kCropMarkClearancePt = 17.7579;
// In points; keeps a margin that equals the needed clearance from failing through floating-point
// error.
constexpr double kClearanceTolerance = 1e-9;

// Gaps missing from the list count as zero, the same rule gap_pt applies when grid_slots positions
// the items, so the total size and the positions agree.
double sum_first(const std::vector<double>& gaps_mm, std::uint64_t count) {
  double sum = 0;
  for (std::uint64_t k = 0; k < count && k < gaps_mm.size(); ++k) sum += gaps_mm[k];
  return sum;
}

// N columns have N - 1 gaps between them. The test for zero columns keeps the unsigned subtraction
// from wrapping to a huge count.
double grid_width_pt(const ImpositionJob& job) {
  return static_cast<double>(job.columns) * job.item_width_pt +
         sum_first(job.column_spacings_mm, job.columns > 0 ? job.columns - 1 : 0) *
             kImposePointsPerMm;
}

double grid_height_pt(const ImpositionJob& job) {
  return static_cast<double>(job.rows) * job.item_height_pt +
         sum_first(job.row_spacings_mm, job.rows > 0 ? job.rows - 1 : 0) * kImposePointsPerMm;
}

// The length is checked first, so memcmp never reads past the end of short input.
bool begins_with(std::span<const std::uint8_t> bytes, std::string_view prefix,
                 std::size_t offset = 0) {
  return bytes.size() >= offset + prefix.size() &&
         std::memcmp(bytes.data() + offset, prefix.data(), prefix.size()) == 0;
}

}  // namespace

// Returns the lower left corner of the grid in points. Planned origins are measured down from the
// top edge, so y is flipped: on a sheet 800 pt high, an origin 20 pt down and a grid 700 pt high
// give y = 800 - 20 - 700 = 80. Without a plan the grid is centred, and the result is negative
// when the grid is larger than the sheet.
GridPlacement grid_placement(const ImpositionJob& job) {
  const double height = grid_height_pt(job);
  if (job.finishing_plan) {
    return {job.finishing_plan->origin_mm[0] * kImposePointsPerMm,
            job.sheet_height_pt - job.finishing_plan->origin_mm[1] * kImposePointsPerMm - height};
  }
  if (job.machine_layout) {
    return {job.machine_layout->origin_mm[0] * kImposePointsPerMm,
            job.sheet_height_pt - job.machine_layout->origin_mm[1] * kImposePointsPerMm - height};
  }
  return {(job.sheet_width_pt - grid_width_pt(job)) / 2, (job.sheet_height_pt - height) / 2};
}

// Image signatures must stand at the very start and are tested before the PDF search, so an image
// that happens to contain the PDF marker early on is still reported as an image.
std::optional<std::string> source_content_type(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (begins_with(bytes, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (begins_with(bytes, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (bytes.size() == 3) return std::nullopt;
  // The sv suffix keeps the NUL byte inside the signature; as a plain C string, the second one
  // would end after "MM".
  if (begins_with(bytes, "II*\0"sv) || begins_with(bytes, "MM\0*"sv)) return "image/tiff";
  if (bytes.size() < 5) return std::nullopt;
  // Bytes 4 to 7 of a RIFF file hold its size, so they are skipped and the format tag is compared
  // at offset 8.
  if (begins_with(bytes, "RIFF"sv) && begins_with(bytes, "WEBP"sv, 8)) return "image/webp";
  // The PDF header may follow other bytes, so it is searched for. It has to lie wholly within the
  // first 1024 bytes, which makes 1019 the last offset tried.
  const std::size_t window = std::min<std::size_t>(bytes.size(), 1024);
  for (std::size_t offset = 0; offset + 5 <= window; ++offset) {
    if (begins_with(bytes, "%PDF-"sv, offset)) return "application/pdf";
  }
  return std::nullopt;
}

// Converts points to millimetres with three decimals: 17.7579 pt is about 6.26458 mm and is
// reported as 6.265.
double round_report_mm(double value_pt) {
  // std::round rounds halves away from zero and stays in floating point, so no value can
  // overflow an integer conversion.
  return std::round(value_pt / kImposePointsPerMm * 1000) / 1000;
}

std::vector<Slot> slots_to_report(std::span<const SlotPosition> slots, GridPlacement placement,
                                  const ImpositionJob& job) {
  std::vector<Slot> out;
  out.reserve(slots.size());
  for (const SlotPosition& slot : slots) {
    // Distance from the sheet's top edge to the item's top edge. With a sheet of 800 pt, a
    // placement of 80, a slot y of 350 and an item height of 350, this is 800 - 430 - 350 = 20.
    const double top_pt = job.sheet_height_pt - (slot.y_pt + placement.y_pt) - job.item_height_pt;
    out.push_back(Slot{slot.index, slot.column, slot.row,
                       round_report_mm(slot.x_pt + placement.x_pt), round_report_mm(top_pt)});
  }
  return out;
}

std::expected<Layout, ImpositionError> describe_imposition_layout(const ImpositionJob& job,
                                                                  std::uint64_t page_count) {
  auto sides = assign_pages_by_pattern(job, page_count);
  if (!sides) return std::unexpected(imposition_error_message(std::move(sides.error())));
  const std::vector<SlotPosition> positions = grid_slots(job);
  const GridPlacement placement = grid_placement(job);

  Layout layout;
  layout.two_sided = job.two_sided();
  if (job.finishing_plan) {
    // The job is const, so the piece counts are added to a copy of its plan.
    Plan plan = *job.finishing_plan;
    const std::uint64_t per_sheet = layout.two_sided ? 2 : 1;
    const std::uint64_t slots_per_side = job.columns * job.rows;
    std::span<const SheetSide> all(*sides);
    for (std::uint64_t sheet = 0; sheet * per_sheet < all.size(); ++sheet) {
      // The sides are taken in groups of one or two per physical sheet; min shortens the last
      // group if the list ends early.
      const auto group = all.subspan(
          sheet * per_sheet, std::min<std::size_t>(per_sheet, all.size() - sheet * per_sheet));
      // A sheet for which the count gives no result adds neither an entry nor pieces.
      if (auto filled = count_filled_positions(group, sheet, per_sheet, slots_per_side, nullptr)) {
        plan.filled_per_physical_sheet.push_back(*filled);
        plan.total_pieces += *filled;
      }
    }
    layout.finishing = std::move(plan);
  }
  layout.aero_cut = job.machine_layout;
  layout.sheet_mm = {round_report_mm(job.sheet_width_pt), round_report_mm(job.sheet_height_pt)};
  layout.item_mm = {round_report_mm(job.item_width_pt), round_report_mm(job.item_height_pt)};
  layout.item_rotated = job.items_rotated;
  layout.columns = job.columns;
  layout.rows = job.rows;
  layout.spacing_horizontal_mm = job.column_spacings_mm;
  layout.spacing_vertical_mm = job.row_spacings_mm;
  layout.bleed_mm = round_report_mm(job.bleed_pt);
  layout.bleed_type = std::string(bleed_type_name(job.bleed_type));
  layout.layout = std::string(layout_mode_name(job.layout));
  layout.crop_marks = job.crop_marks;
  layout.slots = slots_to_report(positions, placement, job);
  layout.sheets.reserve(sides->size());
  for (const SheetSide& side : *sides) {
    auto& numbers = layout.sheets.emplace_back();
    numbers.reserve(side.size());
    for (const auto& page : side) {
      // Pages are counted from 0 internally and from 1 in the report; blank slots stay empty.
      numbers.push_back(page ? std::optional<std::uint64_t>(*page + 1) : std::nullopt);
    }
  }
  // The clearance needed is the larger of bleed and crop mark room, not their sum. A negative
  // margin, from a grid larger than the sheet, also triggers the warning.
  double needed = job.bleed_pt;
  if (job.crop_marks && needed < kCropMarkClearancePt) needed = kCropMarkClearancePt;
  if (placement.x_pt + kClearanceTolerance < needed ||
      placement.y_pt + kClearanceTolerance < needed) {
    layout.warnings.push_back("outer-clearance");
  }
  return layout;
}

// Each step runs only if the one before succeeded, and the error strings of parsing and job
// building pass through imposition_error_message.
std::expected<Layout, ImpositionError> preview_imposition(std::string_view request_text,
                                                          std::uint64_t page_count) {
  auto request = parse_imposition_request(request_text);
  if (!request) return std::unexpected(imposition_error_message(std::move(request.error())));
  auto job = build_imposition_job(*request);
  if (!job) return std::unexpected(imposition_error_message(std::move(job.error())));
  return describe_imposition_layout(*job, page_count);
}

std::vector<ImpositionWarning> imposition_warning_text(const ImpositionOutcome& outcome) {
  std::vector<ImpositionWarning> out;
  const SourceInfo& source = outcome.source;
  if (!source.printable_annotation_pages.empty()) {
    out.push_back({source.printable_annotation_pages, "annotations-not-placed", "warning",
                   "These pages have annotations that print (stamps, form fields). They are not "
                   "placed on the sheets: flatten them into the page first."});
  }
  if (!source.distrusted_box_pages.empty()) {
    out.push_back({source.distrusted_box_pages, "page-box-distrusted", "info",
                   "The trim or bleed box of these pages is shifted against the artwork, so the "
                   "whole page was placed, centered on the item."});
  }
  if (source.converted_images) {
    out.push_back({{},
                   "image-converted",
                   "info",
                   "The image could not be placed as it is (for example a TIFF in YCbCr or Lab, "
                   "or a 12-bit JPEG), so it was placed as 8-bit RGB or gray pixels without its "
                   "ICC profile."});
  }
  const auto& warnings = outcome.layout.warnings;
  // This code must match the string that describe_imposition_layout adds; other layout warnings
  // get no text here. The page list stays empty because the warning concerns the whole layout.
  if (std::find(warnings.begin(), warnings.end(), "outer-clearance") != warnings.end()) {
    out.push_back({{},
                   "outer-clearance",
                   "warning",
                   "The bleed or the crop marks reach past the sheet edge: use a larger sheet, "
                   "fewer items or smaller gaps."});
  }
  return out;
}

}  // namespace tunsel::pdf::impose
