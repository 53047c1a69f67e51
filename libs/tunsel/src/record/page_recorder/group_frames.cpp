// Transparency group frames of the page recorder: opened around forms with a group, images,
// the page's knockout group and text objects under text knockout; dissolved when they change
// nothing.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "page_recorder.h"
#include "tunsel/display_list_queries.h"

namespace tunsel::record {
namespace {

bool finite_box(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

enum class Outcome { Kept, Dissolved, PassedToChild, Discarded };

}  // namespace

bool item_interacts_with_backdrop(const DisplayItem& item) {
  // Explicit stack: groups nest as deeply as the content does.
  std::vector<const DisplayItem*> stack{&item};
  while (!stack.empty()) {
    const DisplayItem* it = stack.back();
    stack.pop_back();
    if (it->blend_mode != BlendMode::Normal || !it->knockout) return true;
    const GroupPaint* group = it->paint.group();
    if (group == nullptr || group->isolated) continue;
    if (group->knockout) return true;
    for (const DisplayItem& child : group->items) stack.push_back(&child);
  }
  return false;
}

void PageRecorder::push_group_frame(GroupFrameParams params) {
  GroupFrame frame;
  frame.parent_items = std::move(items_);
  items_.clear();
  frame.clip = clip_stack_.empty() ? std::nullopt : clip_stack_.back();
  frame.soft_mask = std::move(params.soft_mask);
  frame.opacity = std::isnan(params.opacity) ? 0.0f : std::clamp(params.opacity, 0.0f, 1.0f);
  frame.isolated = params.isolated;
  frame.knockout = params.knockout;
  frame.alpha_is_shape = params.alpha_is_shape;
  frame.blend_mode = params.blend_mode;
  frames_.push_back(std::move(frame));
}

void PageRecorder::pop_group_frame() {
  if (frames_.empty()) return;
  GroupFrame frame = std::move(frames_.back());
  frames_.pop_back();
  std::vector<DisplayItem> children = std::move(items_);
  items_ = std::move(frame.parent_items);

  auto tally = [&](Outcome outcome) {
    if (!page_list_) return;  // soft-mask content and pattern cells are not told about
    GroupOutcomes& o = context_.group_outcomes;
    switch (outcome) {
      case Outcome::Kept: ++o.kept; break;
      case Outcome::Dissolved: ++o.dissolved; break;
      case Outcome::PassedToChild: ++o.passed_to_child; break;
      case Outcome::Discarded: ++o.discarded; break;
    }
  };

  if (children.empty()) return tally(Outcome::Discarded);
  const bool enclosing_knockout =
      std::any_of(frames_.begin(), frames_.end(), [](const GroupFrame& f) { return f.knockout; });
  // Nothing shows, and no enclosing knockout group needs it to knock out what lies below.
  if (!enclosing_knockout && frame.opacity <= 0.0f) return tally(Outcome::Discarded);

  if (frame.opacity >= 1.0f && !frame.soft_mask && frame.blend_mode == BlendMode::Normal) {
    bool keep = false;
    if (frame.isolated &&
        std::any_of(children.begin(), children.end(), item_interacts_with_backdrop)) {
      keep = true;  // isolation hides the backdrop from these children
    } else if (frame.knockout && !knockout_children_disjoint(children)) {
      keep = true;  // children that overlap would show through each other
    } else if (!frames_.empty() && frames_.back().knockout &&
               !knockout_children_disjoint(children)) {
      keep = true;  // dissolved into a knockout group, overlapping children would knock
                    // each other out instead of combining first
    }
    if (!keep) {
      // A group that wraps the whole page often dissolves into an empty parent: its list is
      // taken over rather than moved item by item into fresh memory.
      if (items_.empty()) {
        items_ = std::move(children);
      } else {
        std::move(children.begin(), children.end(), std::back_inserter(items_));
      }
      return tally(Outcome::Dissolved);
    }
  }

  if (children.size() == 1) {
    DisplayItem& child = children.front();
    bool shape_compatible =
        child.alpha_is_shape == frame.alpha_is_shape || (frame.opacity >= 1.0f && !frame.soft_mask);
    // An item holds one blend mode and one soft mask: two of either need the group.
    const bool conflict =
        (child.blend_mode != BlendMode::Normal && frame.blend_mode != BlendMode::Normal) ||
        (child.soft_mask && frame.soft_mask);
    if (!conflict) {
      if (frame.isolated)
        shape_compatible = shape_compatible && !item_interacts_with_backdrop(child);
      if (shape_compatible) {
        child.opacity *= frame.opacity;
        if (frame.blend_mode != BlendMode::Normal) child.blend_mode = frame.blend_mode;
        if (frame.soft_mask) child.soft_mask = frame.soft_mask;
        items_.push_back(std::move(child));
        return tally(Outcome::PassedToChild);
      }
    }
  }

  std::optional<Rect> box;
  for (const DisplayItem& child : children) {
    if (!finite_box(child.bbox)) continue;
    if (!box) {
      box = child.bbox;
      continue;
    }
    box->x0 = std::min(box->x0, child.bbox.x0);
    box->y0 = std::min(box->y0, child.bbox.y0);
    box->x1 = std::max(box->x1, child.bbox.x1);
    box->y1 = std::max(box->y1, child.bbox.y1);
  }
  if (!box) return tally(Outcome::Discarded);
  auto payload = std::make_shared<GroupPaint>();
  payload->items = std::move(children);
  payload->isolated = frame.isolated;
  payload->knockout = frame.knockout;
  DisplayItem group;
  group.clip = frame.clip;
  group.paint = ItemPaint(std::shared_ptr<const GroupPaint>(std::move(payload)));
  group.shape = EmptyShape{};
  group.bbox = *box;
  group.soft_mask = std::move(frame.soft_mask);
  group.opacity = frame.opacity;
  group.knockout = true;
  group.alpha_is_shape = frame.alpha_is_shape;
  group.color_family = ColorFamily::Other;
  group.blend_mode = frame.blend_mode;
  // Appended as it is: a group item is never dropped for its opacity or box.
  items_.push_back(std::move(group));
  tally(Outcome::Kept);
}

DisplayList PageRecorder::close_all_groups() {
  while (!frames_.empty()) pop_group_frame();
  DisplayList list;
  list.items = std::move(items_);
  list.clips = std::move(clips_);
  items_.clear();
  clips_.clear();
  clip_stack_.clear();
  soft_mask_.reset();
  return list;
}

}  // namespace tunsel::record
