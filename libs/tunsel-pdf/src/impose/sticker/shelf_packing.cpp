/*
 * Packs the parts of one group into a block of shelves stacked along its length, looking ahead
 * before each placement. PartRun fixes the order of the parts; for each part shelf_choices lists
 * the places that fit, simulate_shelf_fill fills in the remaining parts greedily after each
 * candidate, and the place whose fill ends soonest is applied for good. The simulations work on a
 * scratch copy, so the real shelves change only through apply_shelf_choice. ShelfWork adds up the
 * fit tests across all of this and can end the packing early.
 */
#include "impose/sticker/shelf_packing.h"

#include <algorithm>
#include <numeric>

#include "impose/sticker/selection.h"

namespace tunsel::pdf::impose {
namespace {

// As a fill's end it marks one that failed or was cut short; as a minimum it stands for "no parts
// left".
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::weak_ordering smaller_first(double a, double b) {
  if (a < b) return std::weak_ordering::less;
  if (a > b) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

// Where the next part starts on a shelf: after the used width and one spacing, or at 0.
double next_x(const Shelf& shelf, double spacing) {
  return shelf.used_width > 0 ? shelf.used_width + spacing : 0;
}

double shelves_end(std::span<const Shelf> shelves) {
  // Relies on the shelves being in stacking order and complete, so that the last one reaches
  // furthest.
  return shelves.empty() ? 0 : shelves.back().y + shelves.back().length;
}

}  // namespace

double block_utilization(const PartBlock& block) {
  double used = 0;
  for (const PlacedPart& part : block.parts) used += part.placed_width * part.placed_height;
  // The floor of 1 keeps an empty block from dividing by zero. Two 40 x 50 parts in a 100 x 50
  // block give 4000 / 5000 = 0.8.
  return used / std::max(block.width * block.length, 1.0);
}

PartShape part_shape(std::uint32_t item_index, const StickerItem& item) {
  PartShape shape{.item = item_index, .width_mm = item.width_mm, .height_mm = item.height_mm};
  shape.orientations = part_orientations(item, shape.footprints);
  return shape;
}

// Appends to `out` without clearing it: for each orientation the existing shelves in order, then a
// new shelf. Nothing is added when no orientation fits the width. With width 300, spacing 3 and a
// shelf used to 100, a footprint 80 wide starts at x 103 and leaves 117.
void shelf_choices(std::span<const Shelf> shelves, const PartShape& part, double width,
                   double spacing, std::vector<ShelfChoice>& out) {
  const double new_y = shelves.empty() ? 0 : shelves_end(shelves) + spacing;
  for (std::size_t o = 0; o < part.orientations; ++o) {
    const PartFootprint& f = part.footprints[o];
    for (std::size_t i = 0; i < shelves.size(); ++i) {
      // A shelf's length is fixed by the part that opened it, so a longer footprint cannot join.
      if (!(f.length <= shelves[i].length)) continue;
      const double x = next_x(shelves[i], spacing);
      const double remaining = width - (f.width + x);
      if (remaining >= 0) out.push_back({f, ShelfKind::Existing, i, remaining, x, shelves[i].y});
    }
    if (width - f.width >= 0) out.push_back({f, ShelfKind::New, 0, width - f.width, 0, new_y});
  }
}

void apply_shelf_choice(std::vector<Shelf>& shelves, const ShelfChoice& choice) {
  if (choice.kind == ShelfKind::Existing) {
    // choice.x already includes the spacing, so this is the new right edge: 103 + 80 = 183. The
    // index is valid only for the shelf list the choice was made from.
    shelves[choice.shelf_index].used_width = choice.x + choice.footprint.width;
  } else {
    shelves.push_back({choice.footprint.length, choice.footprint.width, choice.y});
  }
}

// The earlier end wins, then the smaller y, then the tighter fit. Comparisons are exact, without
// tolerance; when all fills failed, their infinite ends are equal and the last two keys decide.
std::weak_ordering compare_shelf_choices(const RankedChoice& a, const RankedChoice& b) {
  if (auto by_end = smaller_first(a.end, b.end); by_end != 0) return by_end;
  if (auto by_y = smaller_first(a.choice.y, b.choice.y); by_y != 0) return by_y;
  return smaller_first(a.choice.remaining_width, b.choice.remaining_width);
}

PartRun::PartRun(std::span<const PartShape> shapes, std::span<const std::uint32_t> items) {
  std::vector<std::uint32_t> order(items.begin(), items.end());
  // Tallest first, then widest, by the item's own size rather than its footprint. The stable sort
  // keeps equal parts in the caller's order, so the result is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const PartShape& p = shapes[a];
    const PartShape& q = shapes[b];
    if (p.height_mm != q.height_mm) return p.height_mm > q.height_mm;
    return p.width_mm > q.width_mm;
  });
  parts_.reserve(order.size());
  for (std::uint32_t i : order) parts_.push_back(shapes[i]);
  min_width_from_.assign(parts_.size() + 1, kInfinity);
  min_length_from_.assign(parts_.size() + 1, kInfinity);
  // Entry i holds the least width and length over parts i onward in any orientation, built from
  // the back. Single-orientation widths 80, 50, 60 give 50, 50, 60, infinity.
  for (std::size_t i = parts_.size(); i-- > 0;) {
    double w = min_width_from_[i + 1], l = min_length_from_[i + 1];
    for (std::size_t o = 0; o < parts_[i].orientations; ++o) {
      w = std::min(w, parts_[i].footprints[o].width);
      l = std::min(l, parts_[i].footprints[o].length);
    }
    min_width_from_[i] = w;
    min_length_from_[i] = l;
  }
}

// Rounding is monotone, so a copy at least as wide as the narrowest one cannot fit where that
// one does not: the test is exact, not a heuristic.
bool PartRun::closed_from(std::size_t first, const Shelf& shelf, double x, double width) const {
  // The two minima may come from different parts, so a shelf can stay open though nothing fits it,
  // but one that could still take a part is never closed. Past the last part the infinite minima
  // close every shelf.
  return !(shelf.length >= min_length_from_[first]) || !(width - (min_width_from_[first] + x) >= 0);
}

// Returns where the block would end if `choice` were taken and parts `first` onward were placed
// greedily, or infinity if a part fits nowhere or the end passes `cut`. `scratch` is the caller's
// buffer, overwritten here to save allocations.
double simulate_shelf_fill(const PartRun& run, std::size_t first, std::span<const Shelf> shelves,
                           const ShelfChoice& choice, double width, double spacing,
                           SimulationCut cut, std::vector<Shelf>& scratch, ShelfWork& work) {
  const PartFootprint& chosen = choice.footprint;
  scratch.clear();
  for (std::size_t i = 0; i < shelves.size(); ++i) {
    Shelf shelf = shelves[i];
    if (choice.kind == ShelfKind::Existing && i == choice.shelf_index) {
      shelf.used_width = choice.x + chosen.width;
    }
    if (!run.closed_from(first, shelf, next_x(shelf, spacing), width)) scratch.push_back(shelf);
  }
  // Taken from the full list, because `scratch` may have lost its last shelf. From here on `end`
  // is tracked by hand for the same reason.
  double end = shelves_end(shelves);
  if (choice.kind == ShelfKind::New) {
    scratch.push_back({chosen.length, chosen.width, choice.y});
    end = choice.y + chosen.length;
  }
  auto stopped = [&](double e) { return e > cut.end || (cut.stop_at_equal && e == cut.end); };
  // Later parts can only leave the end where it is or move it on, so a fill that has reached the
  // cut cannot recover.
  if (stopped(end)) return kInfinity;

  std::uint64_t tests = 0;
  double result = end;
  for (std::size_t q = first; q < run.size(); ++q) {
    std::size_t kept = 0;
    for (const Shelf& shelf : scratch) {
      // Compacts in place and keeps the order, so dropping closed shelves does not change which of
      // the open ones is met first.
      if (!run.closed_from(q, shelf, next_x(shelf, spacing), width)) scratch[kept++] = shelf;
    }
    scratch.resize(kept);

    const PartShape& part = run[q];
    bool found = false;
    std::size_t best_shelf = 0;  // scratch.size() for a new shelf
    double best_remaining = 0, best_y = 0, best_x = 0;
    const PartFootprint* best_footprint = nullptr;
    const double new_y = end + spacing;  // the fill always holds the first choice's shelf
    for (std::size_t o = 0; o < part.orientations; ++o) {
      const PartFootprint& f = part.footprints[o];
      tests += kept + 1;
      for (std::size_t k = 0; k < kept; ++k) {
        const Shelf& shelf = scratch[k];
        if (!(f.length <= shelf.length)) continue;
        const double x = next_x(shelf, spacing);
        const double remaining = width - (f.width + x);
        // The greedy step weighs only remaining width and y for this one part; the effect on the
        // final end is judged by the caller.
        if (remaining >= 0 && (!found || lower_cost(best_remaining, best_y, remaining, shelf.y))) {
          found = true;
          best_shelf = k;
          best_remaining = remaining;
          best_y = shelf.y;
          best_x = x;
          best_footprint = &f;
        }
      }
      const double remaining = width - f.width;
      if (remaining >= 0 && (!found || lower_cost(best_remaining, best_y, remaining, new_y))) {
        found = true;
        best_shelf = kept;
        best_remaining = remaining;
        best_y = new_y;
        best_x = 0;
        best_footprint = &f;
      }
    }
    if (!found) {
      result = kInfinity;
      break;
    }
    // `kept` is one past the last open shelf and stands for a new one. Joining a shelf leaves the
    // end alone, so only the other branch has to test the cut again.
    if (best_shelf < kept) {
      scratch[best_shelf].used_width = best_x + best_footprint->width;
    } else {
      scratch.push_back({best_footprint->length, best_footprint->width, best_y});
      end = best_y + best_footprint->length;
      if (stopped(end)) {
        result = kInfinity;
        break;
      }
    }
    result = end;
  }
  work.tests += tests;
  return result;
}

// Gives nullopt when the work budget runs out or, with limits.within, when a part fits no place or
// the block grows too long. The parts come out in PartRun's order, not in that of `items`.
std::optional<PartBlock> pack_grouped_parts(const std::string& label,
                                            std::span<const PartShape> shapes,
                                            std::span<const std::uint32_t> items, double width,
                                            double spacing, std::uint64_t order_key,
                                            ShelfWork& work, PackLimits limits) {
  const PartRun run(shapes, items);
  PartBlock block{.label = label, .order_key = order_key};
  block.parts.reserve(run.size());
  std::vector<Shelf> shelves;
  std::vector<ShelfChoice> choices;
  std::vector<RankedChoice> ranked;
  std::vector<Shelf> scratch;
  for (std::size_t j = 0; j < run.size(); ++j) {
    const PartShape& part = run[j];
    choices.clear();
    shelf_choices(shelves, part, width, spacing, choices);
    work.tests += part.orientations * (shelves.size() + 1);
    ShelfChoice pick;
    if (choices.empty()) {
      if (limits.within) return std::nullopt;
      const PartFootprint& f = part.footprints[0];
      pick = {f, ShelfKind::New, 0, width - f.width, 0, 0};
    } else if (choices.size() == 1) {
      pick = choices[0];  // the least of one needs no simulation
    } else {
      ranked.clear();
      std::size_t best = 0;
      for (const ShelfChoice& choice : choices) {
        SimulationCut cut;
        // If the best end so far is 200, a candidate that would lose a tie stops on reaching 200,
        // while one that would win it runs on until it passes 200. A stopped fill ranks as
        // infinite and so cannot displace a finite best.
        if (!ranked.empty()) {
          // At an equal end the later place wins only on a smaller y or remaining width.
          cut = {ranked[best].end,
                 !(compare_shelf_choices({choice, ranked[best].end}, ranked[best]) < 0)};
        }
        const double end =
            simulate_shelf_fill(run, j + 1, shelves, choice, width, spacing, cut, scratch, work);
        ranked.push_back({choice, end});
        // Strictly better only, so on a full tie the earlier choice stays.
        if (compare_shelf_choices(ranked[best], ranked.back()) > 0) best = ranked.size() - 1;
        // Checked after each simulation, so the count may run past the budget by one fill.
        if (work.over()) return std::nullopt;
      }
      pick = best_placement_option(ranked[0], std::span<const RankedChoice>(ranked).subspan(1),
                                   compare_shelf_choices)
                 .choice;
    }
    apply_shelf_choice(shelves, pick);
    const PartFootprint& f = pick.footprint;
    // The shelf advances by the whole footprint, while the part is recorded at its placed size,
    // shifted by the design offset inside that footprint.
    block.parts.push_back({.item = part.item,
                           .labelled = true,
                           .placed_height = f.placed_height,
                           .placed_width = f.placed_width,
                           .x = pick.x + f.design_offset_x,
                           .y = pick.y + f.design_offset_y,
                           .rotation = f.rotation});
    // The width is the furthest reach of any footprint, not the width on offer, and the length
    // carries no spacing after the last shelf.
    block.width = std::max(block.width, pick.x + f.width);
    block.length = shelves_end(shelves);
    // Shelves are never removed, so a block already too long cannot come back within the limit.
    if (limits.within && block.length > limits.max_length) return std::nullopt;
  }
  // Also catches work counted for parts with a single choice, which skip the check inside the
  // loop.
  if (work.over()) return std::nullopt;
  return block;
}

}  // namespace tunsel::pdf::impose
