/*
 * Builds the blocks of a job in which each copy, or each group of staggered circles, is a block of
 * its own. A first pass has item_rows settle how many copies each item gets and how they lie; a
 * second pass turns those answers into parts and blocks. The passes share the vector of ItemRows,
 * parallel to the items, and the total of its copies. Circles that can be staggered go through
 * add_circle_blocks, while other items, large circles included, give one block a copy.
 */
#include "impose/sticker/single_cut_rows.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "impose/sticker/footprint.h"
#include "impose/sticker/selection.h"
#include "platform/geometry/saturating.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

// The message below spells the limit out, so the build must fail when the constant changes without
// the text.
static_assert(limits::kMaxStickerPlacements == 100000);
const std::string_view kTooManyPlacements =
    "Sticker packing: a job can place at most 100,000 copies. Lower the quantities, or turn "
    "off fillRows on media this wide.";

namespace {

// Staggered circles: even rows of `across_even`, odd rows of `across_odd` shifted by half a
// pitch, `rows` rows a block.
struct CircleLayout {
  PartFootprint footprint;
  double diameter = 0;
  double pitch = 0;
  double shift = 0;
  double row_pitch = 0;
  std::uint64_t across_even = 0;
  std::uint64_t across_odd = 0;
  std::uint64_t rows = 0;
};

// One item's share of the job: its copies and how each is laid.
struct ItemRows {
  // Set only for a circle cut that can be staggered; `footprint` then keeps its defaults.
  std::optional<CircleLayout> circles;
  PartFootprint footprint;  // one copy a block (at raw size when none fits)
  std::uint64_t copies = 0;
};

// Example: an 18 mm circle with 2 mm spacing on 100 mm media has pitch 20 and shift 10, so even
// rows hold 1 + floor(82 / 20) = 5 and odd rows 1 + floor(72 / 20) = 4. Rows lie 17.32 mm apart,
// and a preferred length of 60 gives 1 + floor(42 / 17.32) = 3 of them.
std::optional<CircleLayout> circle_layout(const StickerItem& item, double media, double spacing,
                                          double preferred_length) {
  CircleLayout c;
  c.footprint = part_footprint(item, item.width_mm, item.height_mm, 0);
  c.diameter = std::max(c.footprint.width, c.footprint.length);
  c.pitch = c.diameter + spacing;
  c.shift = c.pitch / 2;
  // An odd row needs room for one shifted circle: 80 mm with 2 mm spacing needs 80 + 41 = 121 mm,
  // so 100 mm media gets no stagger. The negated test also turns NaN sizes away.
  if (!(c.diameter > 0 && c.diameter <= media && c.pitch > 0 &&
        c.diameter + c.shift <= media + 0.001)) {
    return std::nullopt;
  }
  c.across_even = saturating_add(1, saturating_count(std::floor((media - c.diameter) / c.pitch)));
  c.across_odd =
      saturating_add(1, saturating_count(std::floor((media - c.shift - c.diameter) / c.pitch)));
  // p² − (p/2)² overflows only for pitches past 1e154; then p·√0.75 is the same length.
  double row_pitch = std::sqrt(c.pitch * c.pitch - c.shift * c.shift);
  if (!std::isfinite(row_pitch)) row_pitch = c.pitch * std::sqrt(0.75);
  c.row_pitch = std::max(row_pitch, 1.0);
  // Raising the length to at least one diameter keeps the difference from going negative, so a
  // short preferred length still gives one row.
  c.rows = saturating_add(
      1, saturating_count(
             std::floor((std::max(preferred_length, c.diameter) - c.diameter) / c.row_pitch)));
  return c;
}

// The places of the rows (a, b, a, b, ...) counted until they hold `quantity`.
std::uint64_t filled_row_places(std::uint64_t quantity, std::uint64_t a, std::uint64_t b) {
  // With rows of 5 and 4, a quantity of 12 is one pair (9) with 3 left, which opens a row of 5 and
  // gives 14; 15 leaves 6, more than the first row holds, and gives 18. Both counts are at least
  // 1, so the divisor is not zero.
  const std::uint64_t pair = saturating_add(a, b);
  const std::uint64_t pairs = quantity / pair;
  const std::uint64_t left = quantity - pairs * pair;
  const std::uint64_t whole = pairs * pair;  // at most quantity
  if (left == 0) return whole;
  return saturating_add(whole, left <= a ? a : pair);
}

ItemRows item_rows(const StickerItem& item, const StickerSettings& settings) {
  const double media = settings.media_width_mm, spacing = settings.min_spacing_mm;
  ItemRows rows;
  rows.copies = item.quantity;
  if (item.cut_shape == CutShape::Circle) {
    rows.circles = circle_layout(item, media, spacing, settings.preferred_sheet_length_mm);
    if (rows.circles) {
      if (settings.fill_rows) {
        rows.copies =
            filled_row_places(item.quantity, rows.circles->across_even, rows.circles->across_odd);
      }
      return rows;
    }
  }
  std::array<PartFootprint, 2> footprints;
  const std::size_t count = part_orientations(item, footprints);
  const std::span<const PartFootprint> all(footprints.data(), count);
  auto width_of = [](const PartFootprint& f) { return f.width; };
  if (const PartFootprint* first = first_candidate_within_limit(all, media, width_of)) {
    const auto order = [&](const PartFootprint& a, const PartFootprint& b) {
      return compare_row_orientations(item.quantity, media, spacing, a, b);
    };
    const std::size_t after = static_cast<std::size_t>(first - all.data()) + 1;
    rows.footprint =
        best_candidate_within_limit(*first, all.subspan(after), media, width_of, order);
  } else {
    // Wider than the media every way: the design alone, nothing added for bleed or cut.
    rows.footprint = {.placed_height = item.height_mm,
                      .length = item.height_mm,
                      .width = item.width_mm,
                      .placed_width = item.width_mm};
  }
  // 7 copies at 3 a row become 7 / 3 + 1 = 3 rows and 9 copies. Testing the remainder, instead of
  // adding k - 1 before dividing, cannot overflow on huge quantities.
  if (settings.fill_rows && rows.footprint.width > 0) {
    const std::uint64_t k = copies_per_row(rows.footprint.width, media, spacing);
    const std::uint64_t full_rows = rows.copies / k + (rows.copies % k != 0 ? 1 : 0);
    rows.copies = saturating_mul(full_rows, k);
  }
  return rows;
}

void add_circle_blocks(const StickerItem& item, std::uint32_t index, const CircleLayout& c,
                       std::uint64_t copies, std::vector<PartBlock>& blocks) {
  const PartFootprint& f = c.footprint;
  std::uint64_t left = copies;
  for (std::uint64_t number = 0; left > 0; ++number) {
    PartBlock& block = blocks.emplace_back();
    block.label = item.id + "-circle-block-" + std::to_string(number);
    // The item index is the upper part and the block number the lower: a job has at most 100,000
    // copies, so numbers stop at 99,999 and the keys of two items cannot meet.
    block.order_key = std::uint64_t{index} * 100000 + number;
    for (std::uint64_t q = 0; q < c.rows && left > 0; ++q) {
      const bool odd = q % 2 == 1;
      const std::uint64_t across = std::min(odd ? c.across_odd : c.across_even, left);
      const double row_y = static_cast<double>(q) * c.row_pitch;
      for (std::uint64_t i = 0; i < across; ++i) {
        const double x = static_cast<double>(i) * c.pitch + (odd ? c.shift : 0);
        block.parts.push_back({.item = index,
                               .placed_height = f.placed_height,
                               .placed_width = f.placed_width,
                               .x = x + f.design_offset_x,
                               .y = row_y + f.design_offset_y,
                               .rotation = 0});
        // The block is measured over the circles, not from the offset position of the design in
        // them.
        block.width = std::max(block.width, x + c.diameter);
      }
      left -= across;
      block.length = std::max(block.length, c.diameter + row_y);
    }
  }
}

}  // namespace

std::expected<std::vector<PartBlock>, std::string> single_cut_row_blocks(
    std::span<const StickerItem> items, const StickerSettings& settings) {
  std::vector<ItemRows> rows;
  rows.reserve(items.size());
  std::uint64_t total = 0;
  for (const StickerItem& item : items) {
    rows.push_back(item_rows(item, settings));
    // Saturating, because a wrapped sum of huge quantities could slip under the limit.
    total = saturating_add(total, rows.back().copies);
  }
  if (total > limits::kMaxStickerPlacements) {
    return std::unexpected(std::string(kTooManyPlacements));
  }

  std::vector<PartBlock> blocks;
  blocks.reserve(total);
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const StickerItem& item = items[i];
    if (rows[i].circles) {
      add_circle_blocks(item, i, *rows[i].circles, rows[i].copies, blocks);
      continue;
    }
    const PartFootprint& f = rows[i].footprint;
    for (std::uint64_t j = 0; j < rows[i].copies; ++j) {
      PartBlock& block = blocks.emplace_back();
      block.label = item.id + "-" + std::to_string(j);
      block.parts.push_back({.item = i,
                             .placed_height = f.placed_height,
                             .placed_width = f.placed_width,
                             .x = f.design_offset_x,
                             .y = f.design_offset_y,
                             .rotation = f.rotation});
      block.length = f.length;
      block.order_key = std::uint64_t{i} * 100000 + j;
      block.width = f.width;
    }
  }
  return blocks;
}

}  // namespace tunsel::pdf::impose
