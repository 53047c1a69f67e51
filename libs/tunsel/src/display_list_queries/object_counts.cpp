/*
 * Tallies what a recorded page's display list holds: items by paint kind, plus how many use
 * opacity, overprint, blend modes or soft masks. object_counts takes the clip count straight from
 * the list and passes the items to count_page_objects, which steps into groups as it meets them.
 * An item inside a group is therefore counted like one at the top level.
 */
#include <utility>
#include <variant>

#include "tunsel/display_list_queries.h"

namespace tunsel {

// Adds to `counts` and resets nothing, so totals build up when the same object is passed in again.
void count_page_objects(std::span<const DisplayItem> items, ObjectCounts& counts) {
  // Groups nest as deep as the file makes them; an explicit stack keeps the walk off the
  // call stack.
  std::vector<std::pair<std::span<const DisplayItem>, std::size_t>> stack;
  stack.emplace_back(items, 0);
  while (!stack.empty()) {
    auto& [level, next] = stack.back();
    if (next == level.size()) {
      stack.pop_back();
      continue;
    }
    // `next` moves on before a group is pushed, so once the group's level is popped the walk
    // resumes at its next sibling.
    const DisplayItem& item = level[next++];
    const ItemPaint& paint = item.paint;
    switch (paint.kind()) {
      case PaintKind::InkColor:
      case PaintKind::AllColorants:
        if (std::holds_alternative<StrokeShape>(item.shape)) {
          ++counts.strokes;
        } else {
          ++counts.fills;
        }
        break;
      case PaintKind::Image:
        ++counts.images;
        if (const ImagePaint* image = paint.image()) {
          // Widening the width first makes the product 64 bits wide: 70000 x 70000 is 4900000000,
          // more than 32 bits hold.
          counts.image_pixels += std::uint64_t{image->width} * image->height;
        }
        break;
      case PaintKind::Stencil: ++counts.stencil_masks; break;
      case PaintKind::Shading: ++counts.shadings; break;
      case PaintKind::Tiling: ++counts.tiling_patterns; break;
      case PaintKind::Group: break;
    }
    if (item.opacity < 1.0f) ++counts.with_opacity;
    if (!item.knockout) ++counts.with_overprint;
    if (item.blend_mode != BlendMode::Normal) ++counts.with_blend_mode;
    if (item.soft_mask != nullptr) ++counts.with_soft_mask;
    if (const GroupPaint* group = paint.group()) {
      ++counts.transparency_groups;
      // `level` and `next` are references into the stack: push only after their last use.
      stack.emplace_back(std::span<const DisplayItem>(group->items), 0);
    }
  }
}

ObjectCounts object_counts(const RecordedPage& page) {
  ObjectCounts counts;
  counts.clips = page.display_list.clips.size();
  count_page_objects(page.display_list.items, counts);
  return counts;
}

}  // namespace tunsel
