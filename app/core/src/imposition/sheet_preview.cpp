/*
 * Turns a Setup into rectangles in pixels for drawing a sheet within a given width and height. One
 * scale serves both axes and all positions, so proportions hold; without a plan the result is just
 * the sheet's outline.
 */
#include "tunsel-app/imposition/sheet_preview.h"

#include <algorithm>
#include <cmath>

#include "tunsel-app/imposition/imposition_request.h"

namespace tunsel::app {
namespace {

constexpr std::uint64_t kPreviewPages = 4;

}  // namespace

SheetPreviewShape sheet_preview_shape(const Setup& setup, float width, float height) {
  const auto plan = plan_imposition_preview(setup, kPreviewPages);
  const std::array<double, 2> sheet = plan ? plan->sheet_mm : setup.sheet;
  // The tighter direction decides: a 700 by 1000 sheet in a 350 by 400 area gets min(0.5, 0.4) =
  // 0.4 and is drawn 280 by 400.
  double scale = std::min(width / sheet[0], height / sheet[1]);
  if (std::isnan(scale)) scale = width / sheet[0];
  const auto px = [scale](double mm) { return scale * mm; };
  SheetPreviewShape shape;
  shape.width = px(sheet[0]);
  shape.height = px(sheet[1]);
  if (!plan) return shape;
  shape.planned = true;
  // Very small items are widened to one pixel so that they stay visible; their positions are not
  // adjusted.
  const double item_width = std::max(px(plan->item_mm[0]), 1.0);
  const double item_height = std::max(px(plan->item_mm[1]), 1.0);
  shape.slots.reserve(plan->slots.size());
  for (const auto& slot : plan->slots)
    shape.slots.push_back({px(slot.x_mm), px(slot.y_mm), item_width, item_height});
  if (plan->finishing)
    for (const auto& block : plan->finishing->blocks)
      shape.blocks.push_back(
          {px(block.x_mm), px(block.y_mm), px(block.width_mm), px(block.height_mm)});
  return shape;
}

}  // namespace tunsel::app
