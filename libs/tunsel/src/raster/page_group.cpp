/*
 * Decides whether a page needs an isolated group and builds the list that has one. The top-level
 * items are searched from the end for the last that blends, looking through nested non-isolated
 * groups. Everything up to it is copied into a group payload, the union of the children's boxes
 * becomes the group item's box, and the remaining items follow unchanged.
 */
#include "raster/page_group.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tunsel {

bool blends_with_backdrop(const DisplayItem& item) {
  if (item.blend_mode != BlendMode::Normal) return true;
  const GroupPaint* outer = item.paint.group();
  if (outer == nullptr || outer->isolated) return false;  // most items: no stack is needed
  // Explicit stack: groups nest as deeply as the content does.
  std::vector<const DisplayItem*> stack;
  stack.reserve(outer->items.size());
  for (const DisplayItem& child : outer->items) stack.push_back(&child);
  while (!stack.empty()) {
    const DisplayItem* it = stack.back();
    stack.pop_back();
    if (it->blend_mode != BlendMode::Normal) return true;
    const GroupPaint* group = it->paint.group();
    if (group == nullptr || group->isolated) continue;
    for (const DisplayItem& child : group->items) stack.push_back(&child);
  }
  return false;
}

std::optional<DisplayList> isolated_page_list(const DisplayList& list, std::uint64_t limit) {
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(limit, list.items.size()));
  const auto first = list.items.begin();
  // Searching backwards, the base of the found reverse iterator is one past the blending item.
  // With five items where index 2 is the last to blend, end is index 3: items 0 to 2 go into the
  // group and 3 and 4 stay outside.
  const auto blends = std::find_if(std::make_reverse_iterator(first + count),
                                   std::make_reverse_iterator(first), blends_with_backdrop);
  if (blends == std::make_reverse_iterator(first)) return std::nullopt;
  const auto end = blends.base();

  auto payload = std::make_shared<GroupPaint>();
  payload->items.assign(first, end);
  payload->isolated = true;
  payload->knockout = false;
  std::optional<Rect> box;
  for (const DisplayItem& child : payload->items) {
    const Rect& b = child.bbox;
    // A NaN or infinite edge would spoil the union, so such a child adds nothing to the box but
    // stays in the payload.
    if (!(std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1)))
      continue;
    if (!box) {
      box = b;
      continue;
    }
    box->x0 = std::min(box->x0, b.x0);
    box->y0 = std::min(box->y0, b.y0);
    box->x1 = std::max(box->x1, b.x1);
    box->y1 = std::max(box->y1, b.y1);
  }
  DisplayList out;
  out.clips = list.clips;
  // Without a single finite child box there is no group item, and only the items after end are
  // listed.
  if (box) {
    DisplayItem group;
    group.paint = ItemPaint(std::shared_ptr<const GroupPaint>(std::move(payload)));
    group.shape = EmptyShape{};
    group.bbox = *box;
    group.opacity = 1;
    group.knockout = true;
    group.color_family = ColorFamily::Other;
    out.items.push_back(std::move(group));
  }
  out.items.insert(out.items.end(), end, first + count);
  return out;
}

}  // namespace tunsel
