// One planned sheet turned into its packed sheet: placements in sheet coordinates, part
// bounds, the content box, manual cut marks, OPOS marks, preview length and utilisation.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "impose/sticker/sheet_plan.h"
#include "tunsel-pdf/impose/sticker/packing.h"

namespace tunsel::pdf::impose {

// `blocks` are the planned blocks the plan indexes, `items` the valid items their parts index;
// `settings` normalised. Instance indexes are left at 0 for the caller to number. Refuses a
// sheet that would carry more than limits::kMaxOposMarksPerSheet OPOS marks (counted first).
std::expected<PackedSheet, std::string> layout_sticker_sheet(const SheetPlan& plan,
                                                             std::span<const PartBlock> blocks,
                                                             std::span<const StickerItem> items,
                                                             std::uint64_t sheet_index,
                                                             const StickerSettings& settings);

// The refusal of a sheet with too many OPOS marks.
extern const std::string_view kTooManyOposMarks;

}  // namespace tunsel::pdf::impose
