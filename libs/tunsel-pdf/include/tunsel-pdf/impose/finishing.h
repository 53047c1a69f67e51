// Automatic AeroCut finishing: a sheet slit along the feed into up to three lanes and
// crosscut into blocks, each block one item (AEROCUT_ONLY) or several items that a guillotine
// separates (AEROCUT_GUILLOTINE). Lengths in mm; positions from the sheet's top-left corner,
// x to the right, y down (the top edge feeds first).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/impose/grid_fit.h"
#include "tunsel-pdf/impose/request.h"
#include "tunsel-pdf/impose/sheet_side.h"

namespace tunsel::pdf::impose {

struct Block {
  std::uint64_t lane = 0;  // from 0, left to right
  std::uint64_t row = 0;   // block row from 0, top to bottom
  double x_mm = 0;         // top-left corner
  double y_mm = 0;
  double width_mm = 0;  // lane width
  double height_mm = 0;
  std::uint64_t columns = 0;         // item columns of the lane
  std::uint64_t rows = 0;            // item rows of the block
  std::vector<std::uint64_t> slots;  // slot indices of the grid covered by the block
};

struct GuillotineCuts {
  double block_width_mm = 0;
  double block_height_mm = 0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  std::vector<double> x_cuts_mm;  // ascending, from the block's left edge
  std::vector<double> y_cuts_mm;  // ascending, from the block's top edge
};

// Fields in the order of the report.
struct Plan {
  Mode mode = Mode::AerocutOnly;
  std::string feed_edge = "TOP";
  std::array<double, 2> sheet_mm{};
  std::array<double, 2> item_mm{};
  bool item_rotated = false;
  std::array<double, 2> origin_mm{};  // [side trim, top offset of the first block]
  std::vector<std::uint64_t> lane_items;
  std::uint64_t items_per_block_row = 0;
  std::uint64_t block_rows = 0;
  double slitter_gap_mm = 7.0;
  double crosscut_gap_mm = 0;
  double internal_gap_mm = 0;
  std::array<double, 2> minimum_bleed_between_items_mm{};
  std::uint64_t capacity = 0;
  std::vector<std::uint64_t> filled_per_physical_sheet;  // set by the layout report
  std::uint64_t total_pieces = 0;                        // set by the layout report
  double utilization_percent = 0;
  double waste_mm2 = 0;
  std::vector<std::array<double, 2>> slitter_trims_mm;
  std::vector<double> crosscuts_mm;
  bool cut_mark_enabled = true;
  Box cut_mark_mm;
  double first_cut_from_mark_mm = 0;
  std::vector<Block> blocks;
  std::vector<GuillotineCuts> guillotine;
  std::uint64_t extra_cut_positions = 0;
};

struct FinishingFit {
  GridFit fit;
  Plan plan;
};

// Plans the request's finishing. Errors are codes, first failing check first:
// "FINISHING_LAYOUT_CONFLICT", "IMPOSITION_INVALID_DIMENSIONS", "IMPOSITION_INVALID_BLEED",
// "FINISHING_INVALID_CUT_MARK_POSITION", "FINISHING_INVALID_GAP", "FINISHING_TOO_MANY_ITEMS",
// "FINISHING_DOES_NOT_FIT", "FINISHING_UNSUPPORTED_SHEET".
std::expected<FinishingFit, std::string> plan_finishing(const ImpositionDataInput& request,
                                                        const Options& options);

// The crosscut gap that suits a finished size and bleed when none is given, mm.
double default_crosscut_gap(double finished_width_mm, double finished_height_mm, double bleed_mm);

// Item columns of each of `lanes` lanes for `columns` columns, the first lanes taking one more.
std::vector<std::uint64_t> lane_item_counts(std::uint64_t columns, std::uint64_t lanes);

// rows - 1 gaps along the feed: the crosscut gap after every `rows_per_block`-th row, else the
// internal gap.
std::vector<double> feed_row_gaps(std::uint64_t rows_per_block, double crosscut_gap_mm,
                                  double internal_gap_mm, std::uint64_t rows);

// The slot positions that hold a page on at least one counted side of a physical sheet.
// `sides` are that sheet's sides (one or two), `sheet_index` its index from 0. With
// `selected_pages` (1-based output page numbers), only the sides named there count, and a sheet
// with none of them gives nothing.
std::optional<std::uint64_t> count_filled_positions(
    std::span<const SheetSide> sides, std::uint64_t sheet_index, std::uint64_t sides_per_sheet,
    std::uint64_t slots_per_side, const std::vector<std::uint64_t>* selected_pages);

}  // namespace tunsel::pdf::impose
