// The list of images a page draws with transparency.
#include "tunsel/transparent_images.h"

#include <variant>

namespace tunsel {

// Appends the transparent images found in one top-level item, in painting order. Each stack entry
// carries the state gathered from its ancestors, so a nested image is judged by everything around
// it. All images found here get the same item_index, that of the top-level item.
void collect_transparent_images_walk(const DisplayItem& item, std::uint64_t item_index,
                                     const TransparencyWalkState& inherited,
                                     std::vector<TransparentImage>& out) {
  // An explicit stack: group nesting is the file's to choose.
  struct Pending {
    const DisplayItem* item;
    TransparencyWalkState state;
  };
  std::vector<Pending> pending{{&item, inherited}};
  while (!pending.empty()) {
    // Copied by value, because the pop and the pushes below would invalidate a reference into the
    // stack.
    const auto [current, outer] = pending.back();
    pending.pop_back();
    TransparencyWalkState state = outer;
    // Opacities multiply on the way down: an image at 0.5 in a group at 0.5 is listed with 0.25.
    state.opacity = outer.opacity * current->opacity;
    // The innermost mode other than Normal wins, so a Normal image inside a Multiply group is
    // listed as Multiply.
    if (current->blend_mode != BlendMode::Normal) state.blend_mode = current->blend_mode;
    state.soft_mask = outer.soft_mask || current->soft_mask != nullptr;
    if (const GroupPaint* group = current->paint.group()) {
      TransparencyWalkState inside = state;
      // Set for the children only, since the group's own item is not inside itself.
      inside.in_group = true;
      // Reversed, so that the children come off the stack in painting order.
      for (auto child = group->items.rbegin(); child != group->items.rend(); ++child) {
        pending.push_back({&*child, inside});
      }
      continue;
    }
    const ImagePaint* image = current->paint.image();
    const auto* rect = std::get_if<ImageRectShape>(&current->shape);
    if (image == nullptr || rect == nullptr) continue;
    const bool plain = !state.soft_mask && !state.in_group && state.blend_mode == BlendMode::Normal;
    const bool has_alpha = image->has_own_soft_mask && image->alpha.has_value();
    // One reason is enough to be listed: an opaque image without alpha still counts when it sits
    // in a group.
    if (!has_alpha && plain && state.opacity >= 1.0f) continue;
    out.push_back(TransparentImage{.transform = rect->transform,
                                   .item_index = item_index,
                                   .width = image->width,
                                   .height = image->height,
                                   .opacity = state.opacity,
                                   .object = image->source,
                                   .blend_mode = state.blend_mode,
                                   .has_alpha = has_alpha,
                                   .in_group = state.in_group,
                                   .soft_mask = state.soft_mask});
  }
}

std::vector<TransparentImage> collect_transparent_images(const RecordedPage& page) {
  std::vector<TransparentImage> out;
  const std::vector<DisplayItem>& items = page.display_list.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    collect_transparent_images_walk(items[i], i, TransparencyWalkState{}, out);
  }
  return out;
}

}  // namespace tunsel
