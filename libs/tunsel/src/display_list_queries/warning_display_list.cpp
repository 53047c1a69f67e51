#include <cstddef>
#include <memory>
#include <utility>

#include "tunsel/display_list_queries.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// The paint at the end of a chain of stencil masks, or null when the chain is longer than
// limits::kMaxStencilChain or broken.
const ItemPaint* final_paint(const ItemPaint& paint) {
  const ItemPaint* current = &paint;
  for (std::size_t depth = 0; depth < limits::kMaxStencilChain; ++depth) {
    const StencilPaint* stencil = current->stencil();
    if (stencil == nullptr) return current;
    current = &stencil->paint;
  }
  return nullptr;
}

// An ink colour of the pair form whose amounts are all 0 or below: white in every ink.
bool carries_no_ink(const ItemPaint& paint) {
  const InkVector* inks = paint.inks();
  if (inks == nullptr || inks->is_every_colorant()) return false;
  for (const InkPair& pair : inks->pairs()) {
    if (pair.amount > 0.0f) return false;
  }
  return true;
}

bool marks_white(const ItemPaint& paint) {
  if (paint.inks() != nullptr) return carries_no_ink(paint);
  if (const StencilPaint* stencil = paint.stencil()) return carries_no_ink(stencil->paint);
  return false;
}

bool erases(const DisplayItem& item) {
  if (item.blend_mode != BlendMode::Normal) return false;
  const ItemPaint* end = final_paint(item.paint);
  if (end == nullptr || end->tiling() != nullptr) return false;
  if (const ImagePaint* image = item.paint.image()) {
    if (image->alpha.has_value()) return false;
  }
  return true;
}

InkVector warning_inks(float plane0, float plane1) {
  InkPairs pairs;
  pairs.push_back(InkPair{static_cast<ColorantIndex>(kWarningOverprintPlane), plane0});
  pairs.push_back(InkPair{static_cast<ColorantIndex>(kWarningWhiteOverprintPlane), plane1});
  return InkVector(std::move(pairs));
}

InkVector mark_inks(bool white) {
  if (white) return warning_inks(1.0f, 1.0f);
  InkPairs pairs;
  pairs.push_back(InkPair{static_cast<ColorantIndex>(kWarningOverprintPlane), 1.0f});
  return InkVector(std::move(pairs));
}

// The item's geometry painted with `inks`: a stencil mask keeps its mask, everything else
// (images, shadings, patterns included) becomes the ink colour over its own shape.
DisplayItem warning_item(const DisplayItem& source, InkVector inks) {
  DisplayItem item;
  item.clip = source.clip;
  item.shape = source.shape;
  item.bbox = source.bbox;
  item.color_family = source.color_family;
  item.alpha_is_shape = false;
  item.blend_mode = BlendMode::Normal;
  if (const StencilPaint* stencil = source.paint.stencil()) {
    auto paint = std::make_shared<StencilPaint>();
    paint->mask = stencil->mask;
    paint->paint = ItemPaint(std::move(inks));
    item.paint = ItemPaint(std::shared_ptr<const StencilPaint>(std::move(paint)));
  } else {
    item.paint = ItemPaint(std::move(inks));
  }
  return item;
}

}  // namespace

void collect_warning_items(std::span<const DisplayItem> items, float opacity_multiplier,
                           std::vector<DisplayItem>& out) {
  struct Level {
    std::span<const DisplayItem> items;
    std::size_t next = 0;
    float multiplier = 1;
  };
  // Groups are dissolved with an explicit stack: nesting depth is the file's to choose.
  std::vector<Level> stack;
  stack.push_back({items, 0, opacity_multiplier});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.items.size()) {
      stack.pop_back();
      continue;
    }
    const DisplayItem& source = level.items[level.next++];
    const float multiplier = level.multiplier;
    if (const GroupPaint* group = source.paint.group()) {
      // The group's blend mode, soft mask and isolation do not carry over; only its opacity.
      stack.push_back({group->items, 0, multiplier * source.opacity});  // `level` dangles now
      continue;
    }
    if (!source.knockout) {
      DisplayItem mark = warning_item(source, mark_inks(marks_white(source.paint)));
      mark.knockout = false;
      mark.opacity = 1.0f;
      out.push_back(std::move(mark));
    } else if (erases(source)) {
      DisplayItem eraser = warning_item(source, warning_inks(0.0f, 0.0f));
      eraser.knockout = true;
      eraser.opacity = source.opacity * multiplier;
      eraser.soft_mask = source.soft_mask;
      out.push_back(std::move(eraser));
    }
  }
}

DisplayList build_warning_display_list(const DisplayList& list) {
  DisplayList warning;
  warning.clips = list.clips;
  collect_warning_items(list.items, 1.0f, warning.items);
  return warning;
}

}  // namespace tunsel
