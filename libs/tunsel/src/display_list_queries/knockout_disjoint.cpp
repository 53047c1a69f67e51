// Whether a knockout group's children can be painted as a plain list: children whose boxes
// overlap must composite the same way with and without knockout.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "tunsel/display_list_queries.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

constexpr std::size_t kInsertionSortMax = 20;

// Colorant indices an overprinting child paints, in pair order; kEvery alone stands for
// every colorant.
constexpr std::uint32_t kEvery = 0xFFFFFFFFu;
using InkList = std::vector<std::uint32_t>;

// Worked out once per child, because the sweep may test a child against many others. `inks` stays
// empty for a knockout child and for paint that has no ink vector.
struct ChildFacts {
  bool plain = false;  // simple and of an allowed paint
  std::optional<InkList> inks;
};

// Partial opacity or a soft mask is accepted only when the item's alpha counts as shape; a blend
// mode other than Normal never is.
bool simple(const DisplayItem& item) {
  if (item.blend_mode != BlendMode::Normal) return false;
  if (item.opacity < 1.0f && !item.alpha_is_shape) return false;
  if (item.opacity >= 1.0f && item.soft_mask && !item.alpha_is_shape) return false;
  return true;
}

bool allowed_paint(const DisplayItem& item) {
  const ItemPaint* paint = &item.paint;
  // Stencils hold their paint by value, one level per stencil.
  while (const StencilPaint* stencil = paint->stencil()) paint = &stencil->paint;
  // The pointer has moved only if the item was a stencil. Its innermost paint may then be anything
  // but a tiling or a group.
  if (paint != &item.paint) return paint->tiling() == nullptr && paint->group() == nullptr;
  if (paint->inks() != nullptr || paint->shading() != nullptr) return true;
  if (const ImagePaint* image = paint->image())
    return item.alpha_is_shape || !image->alpha.has_value();
  return false;  // tiling patterns and groups
}

// Looks through one stencil level only; a stencil inside a stencil gives no list.
std::optional<InkList> ink_list(const DisplayItem& item) {
  const InkVector* inks = item.paint.inks();
  if (inks == nullptr) {
    if (const StencilPaint* stencil = item.paint.stencil()) inks = stencil->paint.inks();
  }
  if (inks == nullptr) return std::nullopt;
  if (inks->is_every_colorant()) return InkList{kEvery};
  InkList list;
  for (const InkPair& pair : inks->pairs()) list.push_back(pair.colorant);
  return list;
}

// Two plain children may overlap if both have the knockout flag, or if neither has it and their
// ink lists match in content and order: {0, 1} against {1, 0} fails. Two without lists, such as
// images, pass.
bool pair_passes(const DisplayItem& a, const ChildFacts& fa, const DisplayItem& b,
                 const ChildFacts& fb) {
  if (!fa.plain || !fb.plain) return false;
  if (a.knockout != b.knockout) return false;
  if (a.knockout) return true;
  if (fa.inks.has_value() != fb.inks.has_value()) return false;
  return !fa.inks || *fa.inks == *fb.inks;
}

// The total order of doubles as signed integers (−0 before +0).
std::int64_t order_key(double v) {
  auto bits = std::bit_cast<std::int64_t>(v);
  // For negatives the mask is all ones below the sign bit, which reverses their order so that -2
  // sorts before -1; other values are unchanged.
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

void sort_by_left_edge(std::vector<std::uint32_t>& order, const std::vector<std::int64_t>& keys) {
  auto before = [&](std::uint32_t x, std::uint32_t y) { return keys[x] < keys[y]; };
  // Both branches are stable, so children with equal left edges stay in list order whichever one
  // runs.
  if (order.size() <= kInsertionSortMax) {
    for (std::size_t i = 1; i < order.size(); ++i) {
      const std::uint32_t v = order[i];
      std::size_t j = i;
      for (; j > 0 && before(v, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = v;
    }
    return;
  }
  std::stable_sort(order.begin(), order.end(), before);  // a merge sort
}

}  // namespace

// Sweeps the boxes from left to right and tests each against those still open at its left edge. A
// box with a non-finite edge gives false, even for a single child; an empty list gives true.
bool knockout_children_disjoint(std::span<const DisplayItem> children) {
  for (const DisplayItem& c : children) {
    const Rect& b = c.bbox;
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) ||
        !std::isfinite(b.y1))
      return false;
  }
  if (children.size() < 2) return true;

  std::vector<ChildFacts> facts(children.size());
  bool all_plain_knockout = true;
  for (std::size_t i = 0; i < children.size(); ++i) {
    facts[i].plain = simple(children[i]) && allowed_paint(children[i]);
    // pair_passes decides knockout pairs before it looks at the inks, so their lists are not
    // built.
    if (!children[i].knockout) facts[i].inks = ink_list(children[i]);
    all_plain_knockout = all_plain_knockout && facts[i].plain && children[i].knockout;
  }
  // Every pair would pass: the sweep cannot fail.
  if (all_plain_knockout) return true;

  std::vector<std::uint32_t> order(children.size());
  std::vector<std::int64_t> keys(children.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    keys[i] = order_key(children[i].bbox.x0);
  }
  sort_by_left_edge(order, keys);

  std::uint64_t work = 0;
  std::vector<std::uint32_t> active;
  for (std::uint32_t bi : order) {
    const Rect& b = children[bi].bbox;
    work += active.size();
    // Later boxes start no further left, so a box that ends here can be dropped for good. Boxes
    // that only touch, such as 0..10 and 10..20, do not overlap.
    std::erase_if(active, [&](std::uint32_t ai) { return children[ai].bbox.x1 <= b.x0; });
    for (std::uint32_t ai : active) {
      const Rect& a = children[ai].bbox;
      if (!(a.y0 < b.y1 && a.y1 > b.y0)) continue;
      if (!pair_passes(children[ai], facts[ai], children[bi], facts[bi])) return false;
    }
    // Too many tests give false, the same answer as a failing pair, which bounds the time spent on
    // crowded groups.
    if (work > limits::kMaxKnockoutPairTests) return false;
    active.push_back(bi);
  }
  return true;
}

}  // namespace tunsel
