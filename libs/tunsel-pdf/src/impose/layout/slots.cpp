// Slot grid, item clip and source scaling of a job.
#include "tunsel-pdf/impose/slots.h"

#include <algorithm>
#include <cmath>

namespace tunsel::pdf::impose {
namespace {

// Converts gap k to points; an index past the end of the list means no gap.
double gap_pt(const std::vector<double>& gaps_mm, std::uint64_t k) {
  return k < gaps_mm.size() ? gaps_mm[k] * kImposePointsPerMm : 0.0;
}

}  // namespace

// Positions are relative to the grid's lower left corner, and callers add the placement. The
// order, columns outside and rows inside, defines the slot index c * rows + r that page assignment
// relies on.
std::vector<SlotPosition> grid_slots(const ImpositionJob& job) {
  std::vector<SlotPosition> slots;
  slots.reserve(job.columns * job.rows);
  double x = 0;
  for (std::uint64_t c = 0; c < job.columns; ++c) {
    double y = 0;
    for (std::uint64_t r = 0; r < job.rows; ++r) {
      slots.push_back(SlotPosition{slots.size(), x, y, c, r});
      y += job.item_height_pt;
      if (r + 1 < job.rows) y += gap_pt(job.row_spacings_mm, r);
    }
    x += job.item_width_pt;
    if (c + 1 < job.columns) x += gap_pt(job.column_spacings_mm, c);
  }
  return slots;
}

// Returns the part of the form that may show for one item: the trim box widened on each side and
// clamped to the form. A gutter of 4 mm leaves 2 mm to each neighbour, so adjacent bleeds meet
// without overlapping.
Rect item_clip_rect(const ImpositionJob& job, double form_width_pt, double form_height_pt,
                    const Rect& trim, std::uint64_t column, std::uint64_t row) {
  double left, right, bottom, top;
  if (job.finishing_plan) {
    // With a finishing plan, every side gets the same bleed, whatever its neighbours.
    left = right = bottom = top = job.bleed_pt;
  } else {
    // Outer sides show the whole bleed of the artwork (up to the form's edge) unless the job
    // has none; sides facing a neighbour stop half way across the gutter.
    const double outer = job.bleed_type == BleedType::NoBleed ? 0.0 : HUGE_VAL;
    left = column > 0 ? gap_pt(job.column_spacings_mm, column - 1) / 2 : outer;
    right = column + 1 < job.columns ? gap_pt(job.column_spacings_mm, column) / 2 : outer;
    bottom = row > 0 ? gap_pt(job.row_spacings_mm, row - 1) / 2 : outer;
    top = row + 1 < job.rows ? gap_pt(job.row_spacings_mm, row) / 2 : outer;
  }
  // The clamp also turns the infinite outer margin into the form's own edge.
  return {std::max(0.0, trim.x0 - left), std::max(0.0, trim.y0 - bottom),
          std::min(form_width_pt, trim.x1 + right), std::min(form_height_pt, trim.y1 + top)};
}

bool ImpositionJob::duplex() const {
  return duplex_mode == "DUPLEX_LONG_EDGE" || duplex_mode == "DUPLEX_SHORT_EDGE";
}

// A booklet is printed on both sides whatever its duplex mode says.
bool ImpositionJob::two_sided() const { return layout == LayoutMode::Booklet || duplex(); }

// Works out the scale that brings the source to its target box. The scale is reset first, so an
// early return means unscaled and no value survives from an earlier call.
void ImpositionJob::set_source_size(double width_pt, double height_pt) {
  source_width_pt = width_pt;
  source_height_pt = height_pt;
  source_scale = 1.0;
  source_scaled = false;

  const bool fit_box = source_sizing == SourceSizing::FitOutputBox;
  double target_w = item_width_pt, target_h = item_height_pt;
  switch (bleed_type) {
    case BleedType::NoBleed:
      if (!fit_box) return;
      break;
    case BleedType::BleedIncluded:
      if (!fit_box) return;
      target_w += 2 * bleed_pt;
      target_h += 2 * bleed_pt;
      break;
    // The target stays the item box, without bleed added, and scaling applies even if the sizing
    // is not FitOutputBox.
    case BleedType::TwoMmMirror: break;
    case BleedType::OnePointFiveMmScale:
    case BleedType::DifferentialDiffusion:
    case BleedType::ContentAwareFast:
      target_w += 2 * bleed_pt;
      target_h += 2 * bleed_pt;
      break;
  }

  double factor = 1.0;
  switch (source_scale_axis) {
    case SourceScaleAxis::Auto:
      if (std::fabs(width_pt - target_w) <= size_tolerance_pt &&
          std::fabs(height_pt - target_h) <= size_tolerance_pt) {
        return;
      }
      // Written as a negated comparison so that NaN is rejected along with zero and negative
      // sizes.
      if (!(width_pt > 0) || !(height_pt > 0)) return;
      // The larger factor makes the source cover the target in both directions. A 100 x 200 source
      // for a 110 x 210 target gives max(1.1, 1.05) = 1.1, so the height exceeds the target by 10.
      factor = std::max(target_w / width_pt, target_h / height_pt);
      break;
    case SourceScaleAxis::Width: factor = target_w / width_pt; break;
    case SourceScaleAxis::Height: factor = target_h / height_pt; break;
  }
  source_scale = factor;
  // 2^-52 is the spacing of doubles just above 1, so a factor that differs from 1 only by rounding
  // does not count as scaling.
  source_scaled = std::fabs(factor - 1.0) > 0x1p-52;
}

}  // namespace tunsel::pdf::impose
