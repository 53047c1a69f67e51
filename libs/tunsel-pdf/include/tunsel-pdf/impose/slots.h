// The slot grid of a job and the source page of every slot of every sheet side.
//
// Slots are numbered column-major: index = column × rows + row, column 0 at the left, row 0 at
// the bottom. Positions are points from the grid's lower-left corner, y up.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-pdf/impose/job.h"
#include "tunsel-pdf/impose/sheet_side.h"

namespace tunsel::pdf::impose {

struct SlotPosition {
  std::uint64_t index = 0;
  double x_pt = 0;  // lower-left corner of the slot from the grid's lower-left corner
  double y_pt = 0;
  std::uint64_t column = 0;
  std::uint64_t row = 0;
};

// columns × rows slots in slot order. The job's counts are bounded by its fitting.
std::vector<SlotPosition> grid_slots(const ImpositionJob& job);

// The sheet sides in imposition order (front, back, front ... when two-sided), with every page
// index below `page_count`. Errors: the manual-assignment messages ("manualPageAssignments …"),
// or "IMPOSITION_TOO_MANY_SHEETS" when the sides would hold more slot entries than the limit.
std::expected<std::vector<SheetSide>, std::string> assign_pages_by_pattern(
    const ImpositionJob& job, std::uint64_t page_count);

// Plain N-up order: groups of `slots_per_side` consecutive pages; one blank side for 0 pages.
// The caller bounds the result's size (`sheet_slot_entries_fit`).
std::vector<SheetSide> fill_sheets_sequentially(std::uint64_t slots_per_side,
                                                std::uint64_t page_count);

// Clip of a placed item in its form's coordinates, in points: the trim
// rectangle grown by half the gutter towards neighbours and to the form's edge (or not at all
// with "NO_BLEED") on the grid's outer sides; by the bleed on all sides with a finishing plan.
Rect item_clip_rect(const ImpositionJob& job, double form_width_pt, double form_height_pt,
                    const Rect& trim, std::uint64_t column, std::uint64_t row);

}  // namespace tunsel::pdf::impose
