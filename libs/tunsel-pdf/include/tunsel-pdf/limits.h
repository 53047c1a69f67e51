// Limits of the prepress library (imposition and its requests), in one place. Each bounds work
// or memory that a request controls; a request past one is refused with an error code, never a
// hang or a crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tunsel::pdf::limits {

// Largest sheet, item, bleed or gutter length accepted, in mm (100 m). Far beyond any press or
// plotter, and small enough that every length stays exact enough in points and 0.001 mm.
inline constexpr double kMaxLengthMm = 100000.0;

// Items on one sheet side of a free grid ("IMPOSITION_TOO_MANY_ITEMS"). Bounds the column and
// row counting loops, the gutter lists and the slot list.
inline constexpr std::uint64_t kMaxItemsPerSide = 100000;

// Item positions of the automatic finishing plan ("FINISHING_TOO_MANY_ITEMS"); the cutter
// model's own limit.
inline constexpr std::uint64_t kMaxFinishingPositions = 10000;

// Slot entries over all sheet sides of one imposition (sides × slots per side), checked before
// the side list is built ("IMPOSITION_TOO_MANY_SHEETS"). Bounds large page counts and pages per
// signature alike.
inline constexpr std::uint64_t kMaxSheetSlotEntries = 1000000;

}  // namespace tunsel::pdf::limits
