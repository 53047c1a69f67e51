// Sticker packing: where every copy of every sticker design of a request lies on the roll, on
// which output sheet, and with which cut and OPOS registration marks. Pure geometry in mm: x
// runs across the media width, y along the roll (down the sheet); every box and position is
// given by its corner with the smallest coordinates. Nothing here reads or writes a file.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::pdf::impose {

// One placed copy of a design. The item's fields are copied from the request item as the
// packing adjusted it (absent source sizes below 1 mm, bleed at least 0, finite cut offset).
struct StickerPlacement {
  std::optional<double> source_height_mm;
  std::optional<StickerSourceCropBoundsMm> source_crop_bounds_mm;
  std::optional<double> source_width_mm;
  std::string filename;
  std::string item_id;
  std::vector<std::string> selected_pdf_cut_line_ids;
  std::optional<std::string> part_label;  // the part group ("part-3"); none in single-cut rows
  double bleed_mm = 0;
  double cut_offset_mm = 0;
  double placed_height_mm = 0;       // the design's extent in y, after the turn
  std::uint64_t instance_index = 0;  // copies of one item id counted from 0 over the result
  std::uint64_t page_number = 0;
  std::uint64_t source_file_index = 0;
  double placed_width_mm = 0;  // the design's extent in x, after the turn
  double x_mm = 0;             // the design's corner, sheet coordinates
  double y_mm = 0;
  std::uint16_t rotation_degrees = 0;  // 0 or 90
  BleedFillMode bleed_fill_mode = BleedFillMode::Mirror;
  bool mirror_bleed_enabled = false;
  SourceTrimMode source_trim_mode = SourceTrimMode::Smart;
  CutShape cut_shape = CutShape::Rectangle;
};

// A manual cut mark: the straight line from (x1, y1) to (x2, y2).
struct CutMarkSegment {
  double x1_mm = 0;
  double x2_mm = 0;
  double y1_mm = 0;
  double y2_mm = 0;
};

enum class OposMarkKind : std::uint8_t { Square, Bar };

// A registration mark for contour cutters, spanning (x, y) to (x + width, y + height), with the
// free space the print and cut pages keep around it.
struct OposMark {
  double clearance_mm = 0;
  double height_mm = 0;
  double width_mm = 0;
  double x_mm = 0;
  double y_mm = 0;
  OposMarkKind kind = OposMarkKind::Square;
};

// The region of one part group on its sheet.
struct PartBounds {
  std::string label;  // "part-{}"
  Rect bounds;        // x across, y along; x1 - x0 is the width, y1 - y0 the length
  std::uint64_t sheet_index = 0;
};

struct PackedSheet {
  std::vector<CutMarkSegment> manual_cut_marks;
  std::vector<OposMark> opos_marks;  // left column, right column, then the bar
  std::vector<PartBounds> part_bounds;
  std::vector<StickerPlacement> placements;
  // The content box the sheet's files are cut to, at least 1 mm each way; marks lie outside.
  Rect export_box;
  std::uint64_t sheet_index = 0;  // position in the result, from 0
  double media_width_mm = 0;
  double preview_length_mm = 0;
  double utilization_percent = 0;  // one decimal, halves away from zero
};

struct StickerPackResult {
  std::vector<PackedSheet> sheets;
  std::uint64_t placement_count = 0;
  double media_width_mm = 0;  // the normalised setting
  std::uint64_t sheet_count = 0;
  double total_area_mm2 = 0;  // media width × preview length, summed over the sheets
  double used_area_mm2 = 0;   // placed width × placed height, summed over the placements
  PackingMode packing_mode = PackingMode::SingleCutRows;
};

// What a packing spent, for benchmarks and for tests of its budget: the shelf tests of the
// grouped-parts mode (one part's footprint held against one shelf, or against a new shelf).
struct PackingWork {
  std::uint64_t shelf_tests = 0;
};

// Packs the request's items with its settings (the request's assets are not read). Refusals,
// each a text that begins "Sticker packing: " and names its limit: a job of more than
// limits::kMaxStickerPlacements copies (counted before any is made), a sheet of more than
// limits::kMaxOposMarksPerSheet OPOS marks, grouped parts past limits::kMaxGroupedShelfTests,
// and a layout whose lengths leave the range of finite numbers.
std::expected<StickerPackResult, std::string> pack_sticker_sheets(const StickerRequest& request);
std::expected<StickerPackResult, std::string> pack_sticker_sheets(const StickerRequest& request,
                                                                  PackingWork& work);

}  // namespace tunsel::pdf::impose
