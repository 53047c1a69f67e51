// The grouped-parts packing: designs combined into part groups that each fill one standard
// sheet (A4 or A3, either way round) as densely as possible, labelled "part-1", "part-2", ...
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "impose/sticker/part_block.h"
#include "impose/sticker/shelf_packing.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::pdf::impose {

// Counts per item id, held by the dense index of the id (the position of its first valid item
// among the distinct ids).
using IdCounts = std::vector<std::uint64_t>;

// The counts of `counts` for the ids of the listed items (`item_ids` maps an item to its id
// index); every other id counts 0.
IdCounts count_members(std::span<const std::uint32_t> members,
                       std::span<const std::uint32_t> item_ids, const IdCounts& counts);

// Every part group of the valid `items` with the normalised `settings`, in commit order; the
// order key of a group is its number less 1. The trials of one group's sheet candidates run in
// parallel and are merged in candidate order. Adds the shelf tests spent to `work` and refuses,
// with the text below, once they pass its limit (limits::kMaxGroupedShelfTests for a job).
std::expected<std::vector<PartBlock>, std::string> build_part_groups(
    std::span<const StickerItem> items, const StickerSettings& settings, ShelfWork& work);

extern const std::string_view kGroupingTooLong;

}  // namespace tunsel::pdf::impose
