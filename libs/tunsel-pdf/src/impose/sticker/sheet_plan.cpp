#include "impose/sticker/sheet_plan.h"

#include <algorithm>
#include <limits>

#include "impose/sticker/packing_input.h"

namespace tunsel::pdf::impose {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Where a block would start on a shelf: after its used width and one spacing, or at 0.
double next_x(const Shelf& shelf, double spacing) {
  return shelf.used_width > 0 ? shelf.used_width + spacing : 0;
}

struct ShelfRef {
  std::size_t plan;
  std::size_t shelf;
};

}  // namespace

void open_shelf(SheetPlan& plan, std::span<const PartBlock> blocks, std::size_t block,
                double spacing) {
  const double y = plan.shelves.empty() ? 0 : plan.length() + spacing;
  plan.shelves.push_back({blocks[block].length, blocks[block].width, y});
  plan.blocks.push_back({block, 0, y});
}

// Every block is held against every shelf and sheet that could still take one; a shelf that
// no later block can enter, or a sheet that no later block can lengthen within the limit, is
// dropped from those lists. The smallest width and length of the blocks still to come decide
// that, exactly (rounding is monotone), so the sheets are those of trying every shelf.
std::vector<SheetPlan> plan_sticker_rows(std::span<const PartBlock> blocks,
                                         const StickerSettings& settings) {
  const double media = settings.media_width_mm;
  const double spacing = settings.packing_mode == PackingMode::GroupedParts
                             ? settings.part_gap_mm
                             : settings.min_spacing_mm;
  const double preferred = settings.preferred_sheet_length_mm;
  const double limit = settings.allow_long_sheets ? std::max(preferred, 1500.0) : preferred;

  std::vector<double> min_width(blocks.size() + 1, kInfinity);
  std::vector<double> min_length(blocks.size() + 1, kInfinity);
  for (std::size_t i = blocks.size(); i-- > 0;) {
    min_width[i] = std::min(min_width[i + 1], blocks[i].width);
    min_length[i] = std::min(min_length[i + 1], blocks[i].length);
  }

  std::vector<SheetPlan> plans(1);
  std::vector<ShelfRef> open_shelves;      // by plan, then shelf
  std::vector<std::size_t> open_plans{0};  // plans that may still take a new shelf
  auto add_open_shelf = [&](std::size_t plan) {
    const ShelfRef ref{plan, plans[plan].shelves.size() - 1};
    auto at = std::upper_bound(open_shelves.begin(), open_shelves.end(), plan,
                               [](std::size_t p, const ShelfRef& r) { return p < r.plan; });
    open_shelves.insert(at, ref);
  };
  auto new_shelf_length = [&](const SheetPlan& plan, double length) {
    return (plan.shelves.empty() ? 0 : plan.length() + spacing) + length;
  };

  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const double l = blocks[b].length, w = blocks[b].width;

    // 1. The shelf this block fills best; a later one wins only by more than the tolerance.
    bool found = false;
    ShelfRef best{};
    double best_left = 0;
    std::size_t kept = 0;
    for (const ShelfRef ref : open_shelves) {
      const Shelf& shelf = plans[ref.plan].shelves[ref.shelf];
      const double x = next_x(shelf, spacing);
      if (!(shelf.length >= min_length[b]) || !(media - (min_width[b] + x) >= 0)) continue;
      open_shelves[kept++] = ref;
      if (!(l <= shelf.length)) continue;
      const double left = media - (w + x);
      if (left >= 0 && (!found || best_left - left > kPackingTolerance)) {
        found = true;
        best = ref;
        best_left = left;
      }
    }
    open_shelves.resize(kept);
    if (found) {
      Shelf& shelf = plans[best.plan].shelves[best.shelf];
      const double x = next_x(shelf, spacing);
      plans[best.plan].blocks.push_back({b, x, shelf.y});
      shelf.used_width = w + x;
      continue;
    }

    // 2. A new shelf on the sheet it lengthens least within the limit.
    found = false;
    std::size_t best_plan = 0;
    double best_length = 0;
    kept = 0;
    for (const std::size_t p : open_plans) {
      const SheetPlan& plan = plans[p];
      if (!(new_shelf_length(plan, min_length[b]) <= limit)) continue;
      open_plans[kept++] = p;
      const double o = new_shelf_length(plan, l);
      const bool eligible =
          o <= limit && (plan.blocks.empty() || o <= preferred ||
                         (settings.allow_long_sheets && plan.length() < 0.72 * preferred));
      if (eligible && (!found || best_length - o > kPackingTolerance)) {
        found = true;
        best_plan = p;
        best_length = o;
      }
    }
    open_plans.resize(kept);
    if (!found) {
      // 3. A sheet of its own.
      best_plan = plans.size();
      plans.emplace_back();
      open_plans.push_back(best_plan);
    }
    open_shelf(plans[best_plan], blocks, b, spacing);
    add_open_shelf(best_plan);
  }
  std::erase_if(plans, [](const SheetPlan& plan) { return plan.blocks.empty(); });
  return plans;
}

}  // namespace tunsel::pdf::impose
