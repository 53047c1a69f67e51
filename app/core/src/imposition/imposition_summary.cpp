/*
 * Words the finishing plan of a layout as translated lines for the user, in a fixed order: yield,
 * lanes, extra cuts, then the cut mark and the bleed where they apply. All figures are taken from
 * the report, and nothing is planned again here.
 */
#include "tunsel-app/imposition/imposition_summary.h"

#include <fmt/format.h>

#include "tunsel-app/imposition/number_text.h"

namespace tunsel::app {
namespace {

// Bleed values this close count as equal: the engine's sums are not exact.
constexpr double kBleedSlack = 0.0000001;

}  // namespace

std::vector<std::string> imposition_summary_lines(const pdf::impose::Layout& report,
                                                  Language language) {
  std::vector<std::string> lines;
  // A layout without a finishing plan has nothing to sum up, so callers must accept an empty list.
  if (!report.finishing) return lines;
  const pdf::impose::Plan& plan = *report.finishing;
  lines.push_back(
      translate(language, "{0} per sheet · {1} × {2} · {3}% trim-area yield",
                {std::to_string(plan.capacity), std::to_string(report.columns),
                 std::to_string(report.rows), fmt::format("{:.1f}", plan.utilization_percent)}));
  std::string lanes;
  // The separator goes in front of every count but the first, so lanes of 4, 4 and 3 read "4 / 4 /
  // 3".
  for (std::uint64_t items : plan.lane_items)
    lanes += (lanes.empty() ? "" : " / ") + std::to_string(items);
  lines.push_back(
      translate(language, "{0} lanes · {1} blocks · groups {2} × {3}",
                {std::to_string(plan.lane_items.size()), std::to_string(plan.blocks.size()), lanes,
                 std::to_string(plan.items_per_block_row)}));
  lines.push_back(plan.extra_cut_positions > 0
                      ? translate(language, "{0} extra guillotine cut positions.",
                                  {std::to_string(plan.extra_cut_positions)})
                      : lookup_translation_owned(language, "No extra guillotine cuts."));
  if (plan.cut_mark_enabled)
    lines.push_back(translate(language, "Cut-mark Position (G): {0} mm",
                              {fmt::format("{:.2f}", plan.first_cut_from_mark_mm)}));
  const auto& between = plan.minimum_bleed_between_items_mm;
  // One short axis is enough for the line. With a bleed of 3 mm, 2.5 mm between items is reported,
  // while 2.99999999 is within the slack and is not.
  if (report.bleed_mm > between[0] + kBleedSlack || report.bleed_mm > between[1] + kBleedSlack)
    lines.push_back(
        translate(language, "Bleed between items: {0} × {1} mm.",
                  {imposition_number_text(between[0]), imposition_number_text(between[1])}));
  return lines;
}

}  // namespace tunsel::app
