/*
 * Packs a sticker request into finished sheets with their totals. Settings and items are
 * normalized first, then turned into blocks by one of two modes, sorted, planned into sheets and
 * laid out one by one. The first failing step ends the run with its message, and no partial result
 * is returned. Lengths are checked after layout, where sums of large inputs can leave the range of
 * a double.
 */
#include "tunsel-pdf/impose/sticker/packing.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "impose/sticker/packing_input.h"
#include "impose/sticker/part_groups.h"
#include "impose/sticker/sheet_layout.h"
#include "impose/sticker/sheet_plan.h"
#include "impose/sticker/single_cut_rows.h"
#include "platform/geometry/saturating.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {
namespace {

constexpr std::string_view kLengthsOutOfRange =
    "Sticker packing: the layout reaches lengths past the largest number (about 1.8e308 mm). "
    "Use smaller designs, bleeds, spacings and margins.";

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// Huge but finite request lengths can add up to infinity (or NaN) in the layout; such a
// sheet is refused rather than written with coordinates no reader can place.
bool finite(const PackedSheet& sheet) {
  if (!finite(sheet.export_box) || !std::isfinite(sheet.preview_length_mm) ||
      !std::isfinite(sheet.utilization_percent)) {
    return false;
  }
  for (const StickerPlacement& p : sheet.placements) {
    if (!std::isfinite(p.x_mm) || !std::isfinite(p.y_mm)) return false;
  }
  for (const CutMarkSegment& m : sheet.manual_cut_marks) {
    if (!std::isfinite(m.x1_mm) || !std::isfinite(m.x2_mm) || !std::isfinite(m.y1_mm) ||
        !std::isfinite(m.y2_mm)) {
      return false;
    }
  }
  for (const OposMark& m : sheet.opos_marks) {
    if (!std::isfinite(m.x_mm) || !std::isfinite(m.y_mm) || !std::isfinite(m.width_mm) ||
        !std::isfinite(m.height_mm) || !std::isfinite(m.clearance_mm)) {
      return false;
    }
  }
  for (const PartBounds& b : sheet.part_bounds) {
    if (!finite(b.bounds)) return false;
  }
  return true;
}

// Blocks given as length by width, 50 by 20, 50 by 30 and 80 by 10, sort to 80 by 10, 50 by 30, 50
// by 20. The order key settles blocks of equal size.
bool longer_block_first(const PartBlock& a, const PartBlock& b) {
  if (a.length != b.length) return a.length > b.length;
  if (a.width != b.width) return a.width > b.width;
  return a.order_key < b.order_key;
}

}  // namespace

std::expected<StickerPackResult, std::string> pack_sticker_sheets(const StickerRequest& request) {
  // For callers that do not need the work counters; they are dropped on return.
  PackingWork work;
  return pack_sticker_sheets(request, work);
}

std::expected<StickerPackResult, std::string> pack_sticker_sheets(const StickerRequest& request,
                                                                  PackingWork& work) {
  const StickerSettings settings = normalized_sticker_settings(request.settings);
  const std::vector<StickerItem> items = valid_sticker_items(request.items);

  std::expected<std::vector<PartBlock>, std::string> blocks;
  if (settings.packing_mode == PackingMode::GroupedParts) {
    // Every copy of every id is placed once: count them before grouping any.
    std::unordered_map<std::string_view, std::uint64_t> quantities;
    // Assigns rather than adds, so two entries sharing an id with quantity 5 count as 5. The keys
    // are views into items, which must stay unchanged while the map is in use.
    for (const StickerItem& item : items) quantities[item.id] = item.quantity;
    std::uint64_t total = 0;
    // Saturating keeps huge quantities from wrapping round to a small total that would pass the
    // limit.
    for (const auto& [id, quantity] : quantities) total = saturating_add(total, quantity);
    if (total > limits::kMaxStickerPlacements) {
      return std::unexpected(std::string(kTooManyPlacements));
    }
    ShelfWork shelves{.limit = limits::kMaxGroupedShelfTests};
    blocks = build_part_groups(items, settings, shelves);
    // Added before the error check below, so the tests spent are reported even when grouping
    // fails.
    work.shelf_tests = saturating_add(work.shelf_tests, shelves.tests);
  } else {
    blocks = single_cut_row_blocks(items, settings);
  }
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  // Sorting comes before planning, so the planner and the layout receive the blocks in the same
  // order. Being stable, it leaves blocks that compare equal in the order they were built.
  std::stable_sort(blocks->begin(), blocks->end(), longer_block_first);

  StickerPackResult result;
  result.media_width_mm = settings.media_width_mm;
  result.packing_mode = settings.packing_mode;
  const std::vector<SheetPlan> plans = plan_sticker_rows(*blocks, settings);
  std::unordered_map<std::string, std::uint64_t> copies;  // instance numbers by item id
  for (std::size_t i = 0; i < plans.size(); ++i) {
    auto sheet = layout_sticker_sheet(plans[i], *blocks, items, i, settings);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    if (!finite(*sheet)) return std::unexpected(std::string(kLengthsOutOfRange));
    for (StickerPlacement& p : sheet->placements) {
      // The map outlives the loop, so numbering runs on across sheets: three copies on the first
      // sheet get 0 to 2, and two on the next get 3 and 4. A new id starts at 0.
      p.instance_index = copies[p.item_id]++;
      result.used_area_mm2 += p.placed_width_mm * p.placed_height_mm;
    }
    // The totals are read from the sheet before it is moved into the result.
    result.placement_count += sheet->placements.size();
    result.total_area_mm2 += sheet->media_width_mm * sheet->preview_length_mm;
    result.sheets.push_back(std::move(*sheet));
  }
  result.sheet_count = result.sheets.size();
  // Sheets with finite coordinates can still give an infinite area, either in a product or in the
  // sum over sheets.
  if (!std::isfinite(result.total_area_mm2) || !std::isfinite(result.used_area_mm2)) {
    return std::unexpected(std::string(kLengthsOutOfRange));
  }
  return result;
}

}  // namespace tunsel::pdf::impose
