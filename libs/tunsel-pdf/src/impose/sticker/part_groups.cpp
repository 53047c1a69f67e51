/*
 * Combines copies into part groups by greedy trial and comparison, round after round, until no
 * copy is left. A round picks the items that take part, fills trial sheets of each A4 or A3
 * candidate that fits the media, ranks the results by how they would lie on the roll, and commits
 * all blocks of the winner. If no candidate takes anything, one copy is committed alone. Remaining
 * copies are counted per id, so items that share an id draw on one count. Trials read the grouping
 * and the counts without changing them, which lets them run in parallel.
 */
#include "impose/sticker/part_groups.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <tbb/parallel_for.h>

#include "impose/sticker/packing_input.h"
#include "impose/sticker/sheet_plan.h"
#include "impose/sticker/shelf_packing.h"
#include "platform/geometry/saturating.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

// The text below spells this number out, so a change of the limit stops the build until both are
// brought in line.
static_assert(limits::kMaxGroupedShelfTests == 10000000000);
const std::string_view kGroupingTooLong =
    "Sticker packing: grouping these copies into part groups takes more than 10,000,000,000 "
    "shelf tests. Use fewer or larger copies, a smaller groupMaxDistinctItems, or the packing "
    "mode single_cut_rows.";

namespace {

struct SheetSize {
  double width;
  double length;
};
// A4 portrait, A4 landscape, A3 portrait, A3 landscape.
constexpr std::array<SheetSize, 4> kCandidates = {{{210, 297}, {297, 210}, {297, 420}, {420, 297}}};

// What the grouping reads, shared by every trial.
struct Grouping {
  std::span<const StickerItem> items;
  std::vector<PartShape> shapes;
  std::vector<std::uint32_t> item_ids;  // item → id index
  double media = 0;
  double margin = 0;
  double spacing = 0;
};

std::string part_label(std::uint64_t number) { return "part-" + std::to_string(number); }

// Moves a packed block by the part margin and gives it the margin on every side, within the
// media width where it can.
PartBlock with_margin(PartBlock block, const Grouping& g) {
  for (PlacedPart& part : block.parts) {
    part.x += g.margin;
    part.y += g.margin;
  }
  // At 297 mm of media and a margin of 5, a block 280 wide becomes 290 and one 290 wide becomes
  // 297 instead of 300. One 296 wide becomes 301, as the left margin is kept in full.
  block.width = std::max(std::min(block.width + 2 * g.margin, g.media), block.width + g.margin);
  block.length += 2 * g.margin;
  return block;
}

bool differ(double a, double b) { return std::abs(a - b) > kPackingTolerance; }

// Whether `candidate` beats `best` as a pass's block (the same number of parts or more).
bool better_pass_block(const PartBlock& candidate, const PartBlock& best) {
  // More parts win first, then denser use, then the smaller area. A full tie answers false, so the
  // item tried earlier keeps its place.
  if (candidate.parts.size() != best.parts.size()) {
    return candidate.parts.size() > best.parts.size();
  }
  const double cu = block_utilization(candidate), bu = block_utilization(best);
  if (differ(cu, bu)) return cu > bu;
  const double ca = candidate.width * candidate.length, ba = best.width * best.length;
  return differ(ca, ba) && ca < ba;
}

struct Trial {
  std::vector<PartBlock> blocks;
  ShelfWork work;
};

// Fills trial sheets of one candidate with the members' remaining copies, one copy a pass.
Trial run_trial(const Grouping& g, SheetSize candidate, std::span<const std::uint32_t> members,
                const IdCounts& remaining, std::uint64_t group_counter, std::uint64_t budget) {
  Trial trial;
  trial.work.limit = budget;
  // A margin that eats the sheet still leaves 1 mm: 210 less twice 110 is -10, which becomes 1.
  const double usable_width = std::max(candidate.width - 2 * g.margin, 1.0);
  const double usable_length = std::max(candidate.length - 2 * g.margin, 1.0);
  IdCounts trial_counts = count_members(members, g.item_ids, remaining);
  std::uint64_t number = group_counter;
  std::vector<std::uint32_t> parts;
  while (std::any_of(trial_counts.begin(), trial_counts.end(), [](auto c) { return c > 0; })) {
    const std::string label = part_label(number + 1);
    // Two counts run side by side: this one falls with each copy accepted for the current block,
    // `trial_counts` falls when the block is finished.
    IdCounts sheet_counts = count_members(members, g.item_ids, trial_counts);
    std::vector<std::uint32_t> accepted;
    std::optional<PartBlock> current;
    while (true) {
      std::optional<PartBlock> best;
      std::uint32_t best_item = 0;
      // Goes through all items, not the members alone: the counts are per id, so an item that
      // shares a member's id can be tried too.
      for (std::uint32_t i = 0; i < g.items.size(); ++i) {
        if (sheet_counts[g.item_ids[i]] == 0) continue;
        parts = accepted;
        parts.push_back(i);
        auto packed = pack_grouped_parts(label, g.shapes, parts, usable_width, g.spacing, number,
                                         trial.work, {.within = true, .max_length = usable_length});
        // An unfinished trial goes back as it is; the caller checks the summed tests before it
        // ranks any.
        if (trial.work.over()) return trial;
        if (!packed) continue;
        PartBlock block = with_margin(std::move(*packed), g);
        if (!best || better_pass_block(block, *best)) {
          best = std::move(block);
          best_item = i;
        }
      }
      if (!best) break;
      accepted.clear();
      // The next pass starts from the parts in the order this block holds them, rather than the
      // order in which they were tried.
      for (const PlacedPart& part : best->parts) accepted.push_back(part.item);
      current = std::move(best);
      --sheet_counts[g.item_ids[best_item]];
    }
    // Nothing fits even an empty sheet. Without this exit the counts would stay above 0 and the
    // loop would not end.
    if (!current) break;
    for (const PlacedPart& part : current->parts) {
      std::uint64_t& count = trial_counts[g.item_ids[part.item]];
      if (count > 0) --count;
    }
    trial.blocks.push_back(std::move(*current));
    ++number;
  }
  return trial;
}

// The facts a candidate is ranked by, from its trial blocks laid on the roll unsorted.
struct CandidateRank {
  std::size_t sheets = 0;
  double used_area = 0;  // used width × length, summed over the sheets
  double length = 0;
  std::size_t blocks = 0;
  std::size_t first_parts = 0;
  double first_utilization = 0;
  double first_area = 0;
};

CandidateRank rank_of(const std::vector<PartBlock>& blocks, const StickerSettings& settings) {
  CandidateRank rank;
  const std::vector<SheetPlan> plans = plan_sticker_rows(blocks, settings);
  rank.sheets = plans.size();
  for (const SheetPlan& plan : plans) {
    double used_width = 0;
    for (const PlacedBlock& at : plan.blocks) {
      used_width = std::max(used_width, at.x + blocks[at.block].width);
    }
    rank.used_area += used_width * plan.length();
    rank.length += plan.length();
  }
  rank.blocks = blocks.size();
  // Needs at least one block; the caller skips empty trials.
  rank.first_parts = blocks.front().parts.size();
  rank.first_utilization = block_utilization(blocks.front());
  rank.first_area = blocks.front().width * blocks.front().length;
  return rank;
}

bool better_candidate(const CandidateRank& c, const CandidateRank& best) {
  // Each fact decides only where those before it tie. A full tie answers false, which keeps the
  // earlier candidate, so A4 portrait stays ahead of A4 landscape.
  if (c.sheets != best.sheets) return c.sheets < best.sheets;
  if (differ(c.used_area, best.used_area)) return c.used_area < best.used_area;
  if (differ(c.length, best.length)) return c.length < best.length;
  if (c.blocks != best.blocks) return c.blocks < best.blocks;
  if (c.first_parts != best.first_parts) return c.first_parts > best.first_parts;
  if (differ(c.first_utilization, best.first_utilization)) {
    return c.first_utilization > best.first_utilization;
  }
  return differ(c.first_area, best.first_area) && c.first_area < best.first_area;
}

// One copy of `item` alone, for a design no candidate sheet takes.
PartBlock fallback_block(const Grouping& g, std::uint32_t item, std::uint64_t group_counter,
                         ShelfWork& work) {
  const std::string label = part_label(group_counter + 1);
  const std::array<std::uint32_t, 1> parts{item};
  for (const SheetSize& candidate : kCandidates) {
    if (candidate.width > g.media) continue;
    const double usable_width = std::max(candidate.width - 2 * g.margin, 1.0);
    const double usable_length = std::max(candidate.length - 2 * g.margin, 1.0);
    // No length limit is passed here, so the packed size is compared with the sheet afterwards.
    auto packed =
        pack_grouped_parts(label, g.shapes, parts, usable_width, g.spacing, group_counter, work);
    if (packed && packed->width <= usable_width && packed->length <= usable_length) {
      return with_margin(std::move(*packed), g);
    }
  }
  // Last resort when no sheet takes the copy: the media width less the margins, with the length
  // left open.
  auto packed = pack_grouped_parts(label, g.shapes, parts, std::max(g.media - 2 * g.margin, 1.0),
                                   g.spacing, group_counter, work);
  return with_margin(std::move(*packed), g);
}

}  // namespace

IdCounts count_members(std::span<const std::uint32_t> members,
                       std::span<const std::uint32_t> item_ids, const IdCounts& counts) {
  IdCounts out(counts.size(), 0);
  // Assigns rather than adds, so two members of one id with 5 copies left give 5, not 10.
  for (std::uint32_t item : members) out[item_ids[item]] = counts[item_ids[item]];
  return out;
}

std::expected<std::vector<PartBlock>, std::string> build_part_groups(
    std::span<const StickerItem> items, const StickerSettings& settings, ShelfWork& work) {
  Grouping g{.items = items,
             .media = settings.media_width_mm,
             .margin = settings.part_margin_mm,
             .spacing = settings.min_spacing_mm};
  std::unordered_map<std::string_view, std::uint32_t> ids;
  IdCounts remaining;
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    g.shapes.push_back(part_shape(i, items[i]));
    // Ids a, b, a get the indexes 0, 1, 0; a new index is the size of `remaining` before it grows.
    auto [it, added] = ids.try_emplace(items[i].id, static_cast<std::uint32_t>(remaining.size()));
    if (added) remaining.push_back(0);
    g.item_ids.push_back(it->second);
    remaining[it->second] = items[i].quantity;  // the last item of an id gives its quantity
  }

  std::vector<PartBlock> groups;
  std::uint64_t group_counter = 0;
  while (std::any_of(remaining.begin(), remaining.end(), [](auto c) { return c > 0; })) {
    std::vector<std::uint32_t> members;
    for (std::uint32_t i = 0;
         i < items.size() && members.size() < settings.group_max_distinct_items; ++i) {
      // The limit counts items, so two items of one id take two places.
      if (remaining[g.item_ids[i]] > 0) members.push_back(i);
    }

    // Each trial may spend what is left of the budget; the sum decides, so the refusal does
    // not depend on which trial finishes first.
    const std::uint64_t budget = work.limit - work.tests;
    std::array<std::optional<Trial>, kCandidates.size()> trials;
    tbb::parallel_for(std::size_t{0}, kCandidates.size(), [&](std::size_t c) {
      if (kCandidates[c].width > g.media) return;
      // Each task writes its own slot, so no lock is needed; a candidate wider than the media
      // leaves its slot empty.
      trials[c] = run_trial(g, kCandidates[c], members, remaining, group_counter, budget);
    });
    for (const auto& trial : trials) {
      if (trial) work.tests = saturating_add(work.tests, trial->work.tests);
    }
    if (work.over()) return std::unexpected(std::string(kGroupingTooLong));

    std::optional<std::size_t> chosen;
    CandidateRank chosen_rank;
    for (std::size_t c = 0; c < trials.size(); ++c) {
      if (!trials[c] || trials[c]->blocks.empty()) continue;
      const CandidateRank rank = rank_of(trials[c]->blocks, settings);
      if (!chosen || better_candidate(rank, chosen_rank)) {
        chosen = c;
        chosen_rank = rank;
      }
    }

    std::vector<PartBlock> committed;
    if (chosen) {
      committed = std::move(trials[*chosen]->blocks);
    } else {
      // The round runs because some count is above 0, and every id index comes from an item, so
      // this search ends within the list.
      std::uint32_t first = 0;
      while (remaining[g.item_ids[first]] == 0) ++first;
      // One copy alone costs a few tests: it is never cut short.
      ShelfWork alone;
      committed.push_back(fallback_block(g, first, group_counter, alone));
      work.tests = saturating_add(work.tests, alone.tests);
    }
    for (PartBlock& block : committed) {
      for (const PlacedPart& part : block.parts) {
        std::uint64_t& count = remaining[g.item_ids[part.item]];
        if (count > 0) --count;
      }
      groups.push_back(std::move(block));
    }
    // Keeps the labels running on: after a round that commits 3 blocks from counter 0 (part-1 to
    // part-3), the next starts at part-4 with order key 3.
    group_counter += committed.size();
  }
  return groups;
}

}  // namespace tunsel::pdf::impose
