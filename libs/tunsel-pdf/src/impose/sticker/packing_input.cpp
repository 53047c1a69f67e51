/*
 * Turns raw request values into ones the packing can calculate with. Settings are repaired value
 * by value, so a bad length costs its own default and nothing else, while an item without a usable
 * size or quantity is dropped and its other measures are repaired. Both functions work on copies
 * and leave the caller's data as it was. Positions in the returned item list can differ from those
 * in the request, because dropped items leave no gap.
 */
#include "impose/sticker/packing_input.h"

#include <algorithm>
#include <cmath>

namespace tunsel::pdf::impose {
namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

// Finite values raised to `floor`; others take `fallback`.
double finite_at_least(double v, double floor, double fallback) {
  return std::isfinite(v) ? std::max(v, floor) : fallback;
}

std::optional<double> usable_source_size(std::optional<double> v) {
  if (v && std::isfinite(*v) && *v >= 1) return v;
  return std::nullopt;
}

}  // namespace

StickerSettings normalized_sticker_settings(const StickerSettings& settings) {
  StickerSettings s = settings;
  s.group_max_distinct_items = std::max<std::uint64_t>(settings.group_max_distinct_items, 1);
  // Small and unusable values part ways here: 0.4 is raised to 1, while 0, -2 or NaN becomes 5.
  // The OPOS mark size and spacing below follow the same pattern with their own numbers.
  s.manual_cut_mark_length_mm = positive(settings.manual_cut_mark_length_mm)
                                    ? std::max(settings.manual_cut_mark_length_mm, 1.0)
                                    : 5;
  s.media_width_mm = positive(settings.media_width_mm) ? settings.media_width_mm : 1000;
  s.min_spacing_mm = finite_at_least(settings.min_spacing_mm, 0, 4);
  s.opos_mark_clearance_mm = finite_at_least(settings.opos_mark_clearance_mm, 0, 10);
  // NaN and negative margins become 0; an infinite one stays and is refused with the layout.
  s.opos_mark_margin_mm = settings.opos_mark_margin_mm > 0 ? settings.opos_mark_margin_mm : 0;
  s.opos_mark_size_mm =
      positive(settings.opos_mark_size_mm) ? std::max(settings.opos_mark_size_mm, 1.0) : 3;
  s.opos_mark_spacing_mm =
      positive(settings.opos_mark_spacing_mm) ? std::max(settings.opos_mark_spacing_mm, 10.0) : 400;
  s.part_gap_mm = finite_at_least(settings.part_gap_mm, 0, 8);
  s.part_margin_mm = finite_at_least(settings.part_margin_mm, 0, 0);
  s.preferred_sheet_length_mm =
      positive(settings.preferred_sheet_length_mm) ? settings.preferred_sheet_length_mm : 1000;
  s.preview_margin_mm = finite_at_least(settings.preview_margin_mm, 0, 20);
  s.sheet_gap_mm = finite_at_least(settings.sheet_gap_mm, 0, 8);
  return s;
}

std::vector<StickerItem> valid_sticker_items(std::span<const StickerItem> items) {
  std::vector<StickerItem> valid;
  for (const StickerItem& item : items) {
    // An infinite size would pass the >= 1 test, so finiteness is checked as well.
    const bool sized = std::isfinite(item.width_mm) && item.width_mm >= 1 &&
                       std::isfinite(item.height_mm) && item.height_mm >= 1;
    if (!sized || item.quantity < 1) continue;
    StickerItem& copy = valid.emplace_back(item);
    copy.source_width_mm = usable_source_size(item.source_width_mm);
    copy.source_height_mm = usable_source_size(item.source_height_mm);
    copy.bleed_mm = std::isfinite(item.bleed_mm) ? std::max(item.bleed_mm, 0.0) : 0;
    // A negative offset is kept, unlike a negative bleed.
    copy.cut_offset_mm = std::isfinite(item.cut_offset_mm) ? item.cut_offset_mm : 0;
  }
  return valid;
}

}  // namespace tunsel::pdf::impose
