/*
 * Builds display items for groups and soft masks by hand, and random pages out of them. A random
 * page draws its leaves first, then deals them out in order to groups of one to four, sometimes
 * adding masks or wrapping a group with the one before it. One generator drives these choices, so
 * a seed repeats its page, and adding or moving a draw changes everything after it.
 */
#include "support/group_pages.h"

#include <algorithm>
#include <random>

#include "support/raster_pages.h"

namespace tunsel::testing {

DisplayItem group_item(std::vector<DisplayItem> children, const GroupFlags& flags) {
  // Starting from the first child keeps a default Rect out of the union; it is used only when
  // there are no children.
  Rect box = children.empty() ? Rect{} : children.front().bbox;
  for (const DisplayItem& c : children) {
    box = {std::min(box.x0, c.bbox.x0), std::min(box.y0, c.bbox.y0), std::max(box.x1, c.bbox.x1),
           std::max(box.y1, c.bbox.y1)};
  }
  auto group = std::make_shared<GroupPaint>();
  group->items = std::move(children);
  group->isolated = flags.isolated;
  group->knockout = flags.knockout;
  DisplayItem item;
  item.paint = ItemPaint(std::shared_ptr<const GroupPaint>(std::move(group)));
  item.shape = EmptyShape{};
  item.bbox = box;
  item.opacity = flags.opacity;
  item.blend_mode = flags.blend_mode;
  item.soft_mask = flags.soft_mask;
  return item;
}

std::shared_ptr<const SoftMask> soft_mask(SoftMaskKind kind, std::vector<DisplayItem> items,
                                          float backdrop,
                                          std::optional<std::array<std::uint8_t, 256>> transfer) {
  auto mask = std::make_shared<SoftMask>();
  mask->list.items = std::move(items);
  mask->kind = kind;
  mask->backdrop = backdrop;
  mask->transfer = transfer;
  return mask;
}

DisplayList random_transparency_page(std::uint32_t seed, int groups, double w, double h,
                                     std::uint16_t inks) {
  std::mt19937 rng(seed);
  const DisplayList leaves = random_page(seed + 1, groups * 4, w, h, inks);
  DisplayList list;
  // The leaves keep their clips, so the table they refer to has to come along.
  list.clips = leaves.clips;
  std::uniform_real_distribution<float> unit(0, 1);
  std::size_t next = 0;
  // Checking for leaves here as well as in the inner loop means no group is left without children.
  for (int g = 0; g < groups && next < leaves.items.size(); ++g) {
    std::vector<DisplayItem> children;
    const std::size_t n = 1 + rng() % 4;
    for (std::size_t i = 0; i < n && next < leaves.items.size(); ++i) {
      DisplayItem child = leaves.items[next++];
      if (rng() % 4 == 0) child.blend_mode = static_cast<BlendMode>(rng() % 16);
      if (rng() % 6 == 0) {
        // A leaf masked by an alpha mask made of another leaf.
        DisplayItem shape = leaves.items[(next * 7) % leaves.items.size()];
        // The mask's own list has no clip table, so a clip kept from the page would refer to
        // nothing there.
        shape.clip.reset();
        child.soft_mask = soft_mask(SoftMaskKind::Alpha, {shape});
      }
      children.push_back(std::move(child));
    }
    GroupFlags flags;
    flags.isolated = rng() % 2 == 0;
    flags.knockout = rng() % 3 == 0;
    flags.opacity = rng() % 2 == 0 ? 1.0f : unit(rng);
    flags.blend_mode = rng() % 3 == 0 ? static_cast<BlendMode>(rng() % 16) : BlendMode::Normal;
    if (rng() % 3 == 0) {
      // A luminosity mask with a backdrop and sometimes a transfer table.
      DisplayItem shape = leaves.items[(next * 13) % leaves.items.size()];
      shape.clip.reset();
      std::optional<std::array<std::uint8_t, 256>> transfer;
      if (rng() % 2 == 0) {
        transfer.emplace();
        // Inverts the mask: 0 becomes 255 and 255 becomes 0.
        for (int i = 0; i < 256; ++i) (*transfer)[i] = static_cast<std::uint8_t>(255 - i);
      }
      flags.soft_mask = soft_mask(SoftMaskKind::Luminosity, {shape}, unit(rng), transfer);
    }
    DisplayItem group = group_item(std::move(children), flags);
    // The draw comes first, so it is used up even when there is no previous group. A wrapped pair
    // can be wrapped again by the next group, which lets the nesting grow deeper.
    if (rng() % 3 == 0 && !list.items.empty() && list.items.back().paint.group()) {
      // Nest it with the previous group inside a new one.
      DisplayItem previous = std::move(list.items.back());
      list.items.pop_back();
      GroupFlags outer;
      outer.isolated = rng() % 2 == 0;
      outer.knockout = rng() % 2 == 0;
      outer.opacity = unit(rng);
      group = group_item({std::move(previous), std::move(group)}, outer);
    }
    list.items.push_back(std::move(group));
  }
  return list;
}

}  // namespace tunsel::testing
