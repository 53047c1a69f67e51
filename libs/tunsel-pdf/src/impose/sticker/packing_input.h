// What the sticker packing reads of a request: its settings normalised (0, negative and
// non-finite lengths take their defaults or bounds) and the items that take part, adjusted.
#pragma once

#include <span>
#include <vector>

#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::pdf::impose {

// Where the packing compares lengths with a tolerance, it is this one.
inline constexpr double kPackingTolerance = 2.220446049250313e-16;

// A copy of `settings` in which every length the packing uses is usable: "mediaWidthMm" and
// "preferredSheetLengthMm" finite and above 0, spacings, gaps, margins and clearances finite
// and at least 0 (the OPOS margin: at least 0), mark sizes at least 1, the OPOS spacing at
// least 10, "groupMaxDistinctItems" at least 1.
StickerSettings normalized_sticker_settings(const StickerSettings& settings);

// The items whose width and height are finite and at least 1 and whose quantity is at least 1,
// in request order, each copied with its source sizes kept only when finite and at least 1,
// its bleed at least 0 (0 when not finite) and its cut offset 0 when not finite. Other items
// are left out without a message.
std::vector<StickerItem> valid_sticker_items(std::span<const StickerItem> items);

}  // namespace tunsel::pdf::impose
