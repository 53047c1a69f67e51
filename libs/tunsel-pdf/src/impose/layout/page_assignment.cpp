// Which source page goes into each slot of each sheet side.
#include <set>
#include <utility>

#include <fmt/format.h>

#include "tunsel-pdf/impose/slots.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {
namespace {

using Page = std::optional<std::uint64_t>;

// Rounds up without computing a + b - 1, which could wrap for a large a: 9 over 4 gives 2 + 1 = 3.
// The divisor must not be zero.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Saturating arithmetic for the size check: any product past the limit is as good as infinite.
constexpr std::uint64_t kSaturated = ~std::uint64_t{0};
// The builtin reports overflow instead of wrapping, so an enormous request cannot shrink to a
// small number and pass the limit check.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  return __builtin_mul_overflow(a, b, &out) ? kSaturated : out;
}
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  return __builtin_add_overflow(a, b, &out) ? kSaturated : out;
}

struct Booklet {
  std::uint64_t signature = 0;  // pages per signature, a multiple of 4
};

// Rounds the signature up to whole folded sheets of four pages: 6 becomes 8, and anything below 5
// becomes 4. Without a set size, the whole document forms one signature.
Booklet booklet_shape(const ImpositionJob& job, std::uint64_t page_count) {
  std::uint64_t n = job.pages_per_signature.value_or(page_count);
  if (n < 5) n = 4;
  return Booklet{mul_sat(ceil_div(n, 4), 4)};
}

// The pattern takes effect only for a duplex NUp job; elsewhere the layout's usual order is used.
bool alternating_pairs(const ImpositionJob& job) {
  return job.layout == LayoutMode::NUp && job.duplex() && job.page_pattern == "ALTERNATING_PAIRS";
}

// Sides the assignment will produce (before the filler side), saturating.
std::uint64_t planned_sides(const ImpositionJob& job, std::uint64_t slots, std::uint64_t pages) {
  if (alternating_pairs(job))
    return mul_sat(std::max<std::uint64_t>(1, ceil_div(pages, 2 * slots)), 2);
  // Each count must cover what the matching builder below creates, because the limit check relies
  // on it. A new layout needs an entry both here and in assign_pages_by_pattern.
  switch (job.layout) {
    case LayoutMode::StepAndRepeat: return pages;
    case LayoutMode::Booklet: {
      if (pages == 0) return 1;
      const std::uint64_t m = booklet_shape(job, pages).signature;
      // Halving a saturated value would make it look like a real count, so it is passed on as it
      // is.
      if (m == kSaturated) return kSaturated;
      return mul_sat(m / 2, ceil_div(pages, m));
    }
    case LayoutMode::NUp:
    case LayoutMode::CutStack:
    case LayoutMode::Shuffle:
    case LayoutMode::DutchCut: return std::max<std::uint64_t>(1, ceil_div(pages, slots));
  }
  // Reached only by a value outside the enum, which the limit check then refuses.
  return kSaturated;
}

// Turns positions past the last page into blank slots, so the builders can compute page numbers
// without checking for the end.
Page page_if_below(std::uint64_t q, std::uint64_t page_count) {
  return q < page_count ? Page(q) : std::nullopt;
}

// One side per page, with that page repeated in every slot; zero pages give no sides at all.
std::vector<SheetSide> step_and_repeat(std::uint64_t slots, std::uint64_t pages) {
  std::vector<SheetSide> sides;
  sides.reserve(pages);
  for (std::uint64_t p = 0; p < pages; ++p) sides.emplace_back(slots, Page(p));
  return sides;
}

// Each group of four pages in a signature becomes a front and a back, working from the outer sheet
// inwards. For m = 8 the fronts hold 7, 0 and 5, 2, and the backs 1, 6 and 3, 4. With only 6
// pages, 7 and 6 become blanks.
std::vector<SheetSide> booklet(const ImpositionJob& job, std::uint64_t slots, std::uint64_t pages) {
  if (pages == 0) return {SheetSide(slots)};
  const std::uint64_t m = booklet_shape(job, pages).signature;
  std::vector<SheetSide> sides;
  for (std::uint64_t t = 0; t < pages; t += m) {
    for (std::uint64_t i = 0; i < m / 4; ++i) {
      SheetSide front(slots), back(slots);
      // Just the first two slots are filled; further slots stay blank, and a single slot receives
      // only the first page of each pair.
      const std::uint64_t entries = std::min<std::uint64_t>(slots, 2);
      const std::uint64_t front_pages[2] = {t + m - 1 - 2 * i, t + 2 * i};
      const std::uint64_t back_pages[2] = {t + 2 * i + 1, t + m - 2 - 2 * i};
      for (std::uint64_t e = 0; e < entries; ++e) {
        front[e] = page_if_below(front_pages[e], pages);
        back[e] = page_if_below(back_pages[e], pages);
      }
      sides.push_back(std::move(front));
      sides.push_back(std::move(back));
    }
  }
  return sides;
}

// Orders pages so that cut stacks can be gathered in sequence. With 2 columns, 2 rows and 8 pages
// there are two sheets. For the guillotine, the first sheet holds 0, 2 in the left column from the
// top and 4, 6 in the right, so each position runs on through the sheets (0, then 1). Otherwise it
// holds 0, 1 and 4, 5, so each column runs on to the next sheet (2, 3).
std::vector<SheetSide> cut_stack(const ImpositionJob& job, Finisher finisher, std::uint64_t pages) {
  const std::uint64_t slots = job.columns * job.rows;
  const std::uint64_t sheets = std::max<std::uint64_t>(1, ceil_div(pages, slots));
  std::vector<SheetSide> sides;
  sides.reserve(sheets);
  for (std::uint64_t u = 0; u < sheets; ++u) {
    SheetSide side(slots);
    for (std::uint64_t c = 0; c < job.columns; ++c) {
      for (std::uint64_t r = 0; r < job.rows; ++r) {
        const std::uint64_t d = job.rows - 1 - r;  // 0 is the top row
        const std::uint64_t page = finisher == Finisher::Guillotine
                                       ? u + sheets * (d + job.rows * c)
                                       : d + job.rows * (u + sheets * c);
        // Slots are numbered column by column from the bottom row up, as in grid_slots.
        side[c * job.rows + r] = page_if_below(page, pages);
      }
    }
    sides.push_back(std::move(side));
  }
  return sides;
}

// Takes pages alternately from the start and the end of each group: four slots receive offsets 0,
// 3, 1, 2.
std::vector<SheetSide> shuffle(std::uint64_t slots, std::uint64_t pages) {
  if (pages == 0) return {SheetSide(slots)};
  std::vector<SheetSide> sides;
  for (std::uint64_t g = 0; g < pages; g += slots) {
    SheetSide side(slots);
    for (std::uint64_t k = 0; k < slots; ++k) {
      const std::uint64_t offset = k % 2 == 0 ? k / 2 : (slots - 1) - (k - 1) / 2;
      side[k] = page_if_below(g + offset, pages);
    }
    sides.push_back(std::move(side));
  }
  return sides;
}

// Runs through the rows in a snake, starting at row 0, the bottom one. With 3 columns and 2 rows,
// row 0 holds 0, 1, 2 and row 1 holds 5, 4, 3 from left to right.
std::vector<SheetSide> dutch_cut(const ImpositionJob& job, std::uint64_t pages) {
  const std::uint64_t slots = job.columns * job.rows;
  if (pages == 0) return {SheetSide(slots)};
  std::vector<SheetSide> sides;
  for (std::uint64_t g = 0; g < pages; g += slots) {
    SheetSide side(slots);
    for (std::uint64_t c = 0; c < job.columns; ++c) {
      for (std::uint64_t r = 0; r < job.rows; ++r) {
        const std::uint64_t along = r % 2 == 0 ? c : job.columns - 1 - c;
        side[c * job.rows + r] = page_if_below(g + job.columns * r + along, pages);
      }
    }
    sides.push_back(std::move(side));
  }
  return sides;
}

// Puts pages 2n and 2n + 1 in the same slot of front and back, counting positions row by row from
// the top left. Two columns and one row with 4 pages give the front 0, 2 and the back 1, 3.
std::vector<SheetSide> pairs_front_and_back(const ImpositionJob& job, std::uint64_t pages) {
  const std::uint64_t slots = job.columns * job.rows;
  const std::uint64_t sheets = std::max<std::uint64_t>(1, ceil_div(pages, 2 * slots));
  std::vector<SheetSide> sides;
  sides.reserve(2 * sheets);
  for (std::uint64_t s = 0; s < sheets; ++s) {
    for (std::uint64_t o = 0; o < 2; ++o) {
      SheetSide side(slots);
      for (std::uint64_t c = 0; c < job.columns; ++c) {
        for (std::uint64_t r = 0; r < job.rows; ++r) {
          const std::uint64_t position = s * slots + (job.rows - 1 - r) * job.columns + c;
          side[c * job.rows + r] = page_if_below(o + 2 * position, pages);
        }
      }
      sides.push_back(std::move(side));
    }
  }
  return sides;
}

// Checks every assignment before writing one, so a rejected list leaves the sides unchanged. An
// assignment overwrites its slot; the page that stood there is not moved elsewhere.
std::optional<std::string> apply_manual_assignments(const ImpositionJob& job,
                                                    std::vector<SheetSide>& sides,
                                                    std::uint64_t slots, std::uint64_t pages) {
  const auto& assignments = job.manual_page_assignments;
  if (assignments.empty()) return std::nullopt;
  if (job.layout != LayoutMode::NUp && job.layout != LayoutMode::CutStack) {
    return std::string("manualPageAssignments are supported only for N_UP and CUT_STACK layouts");
  }
  std::set<std::pair<std::uint64_t, std::uint64_t>> targets;
  for (const ManualPageAssignment& a : assignments) {
    // The index counts sides, not physical sheets: in a duplex job, 1 is the back of the first
    // sheet.
    if (a.sheet_index >= sides.size()) {
      return fmt::format("manualPageAssignments sheetIndex {} is out of range", a.sheet_index);
    }
    if (a.slot_index >= slots) {
      return fmt::format("manualPageAssignments slotIndex {} is out of range", a.slot_index);
    }
    if (a.page_index >= pages) {
      return fmt::format("manualPageAssignments pageIndex {} is out of range", a.page_index);
    }
    if (!targets.emplace(a.sheet_index, a.slot_index).second) {
      return fmt::format("manualPageAssignments contains duplicate target ({}, {})", a.sheet_index,
                         a.slot_index);
    }
  }
  for (const ManualPageAssignment& a : assignments)
    sides[a.sheet_index][a.slot_index] = a.page_index;
  return std::nullopt;
}

}  // namespace

// Fills slots in index order, and blanks pad the last side. With no pages or no slots it still
// returns one side, and that early return also keeps the loop step from being zero.
std::vector<SheetSide> fill_sheets_sequentially(std::uint64_t slots_per_side,
                                                std::uint64_t page_count) {
  if (page_count == 0 || slots_per_side == 0) return {SheetSide(slots_per_side)};
  std::vector<SheetSide> sides;
  sides.reserve(ceil_div(page_count, slots_per_side));
  for (std::uint64_t g = 0; g < page_count; g += slots_per_side) {
    SheetSide side(slots_per_side);
    for (std::uint64_t k = 0; k < slots_per_side; ++k) side[k] = page_if_below(g + k, page_count);
    sides.push_back(std::move(side));
  }
  return sides;
}

// Checks the size, builds the sides for the layout, pads to whole sheets, swaps for the binding
// edge and finally applies manual assignments. Those come last so that they can also target the
// added filler side.
std::expected<std::vector<SheetSide>, std::string> assign_pages_by_pattern(
    const ImpositionJob& job, std::uint64_t page_count) {
  const std::uint64_t slots = mul_sat(job.columns, job.rows);
  // Refusing zero slots here protects the divisions by the slot count further down.
  if (slots == 0 || slots > limits::kMaxItemsPerSide) {
    return std::unexpected(std::string("IMPOSITION_TOO_MANY_ITEMS"));
  }
  // Every side list below is sized before it is built: refuse page counts and signatures that
  // would need more slot entries than the limit, before any loop depends on them.
  const std::uint64_t sides_needed = add_sat(planned_sides(job, slots, page_count), 1);
  if (mul_sat(sides_needed, slots) > limits::kMaxSheetSlotEntries) {
    return std::unexpected(std::string("IMPOSITION_TOO_MANY_SHEETS"));
  }

  std::vector<SheetSide> sides;
  if (alternating_pairs(job)) {
    sides = pairs_front_and_back(job, page_count);
  } else {
    switch (job.layout) {
      case LayoutMode::StepAndRepeat: sides = step_and_repeat(slots, page_count); break;
      case LayoutMode::Booklet: sides = booklet(job, slots, page_count); break;
      case LayoutMode::NUp: sides = fill_sheets_sequentially(slots, page_count); break;
      case LayoutMode::CutStack:
        sides = job.finisher ? cut_stack(job, *job.finisher, page_count)
                             : fill_sheets_sequentially(slots, page_count);
        break;
      case LayoutMode::Shuffle: sides = shuffle(slots, page_count); break;
      case LayoutMode::DutchCut: sides = dutch_cut(job, page_count); break;
    }
  }

  // Two-sided output needs a back for every front, so an odd count gets a blank side. The extra 1
  // in the size check above accounts for it.
  if ((job.duplex() || job.layout == LayoutMode::Booklet) && sides.size() % 2 == 1) {
    sides.emplace_back(slots);
  }
  // Binding on the top or right edge reverses the reading order, so the two halves of each side
  // change places: 7, 0 becomes 0, 7.
  if (job.layout == LayoutMode::Booklet &&
      (job.binding_edge == "TOP" || job.binding_edge == "RIGHT")) {
    for (SheetSide& side : sides) {
      if (side.size() > 1) std::swap(side[0], side[1]);
    }
  }
  if (auto error = apply_manual_assignments(job, sides, slots, page_count)) {
    return std::unexpected(std::move(*error));
  }
  return sides;
}

}  // namespace tunsel::pdf::impose
