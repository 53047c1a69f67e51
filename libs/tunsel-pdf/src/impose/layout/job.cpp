/*
 * Turns a parsed imposition request into the ImpositionJob that page assignment, slot geometry and
 * the layout report work from. The grid comes from one of three planners: finishing, aerocut or
 * free grid. Whichever runs, its result lands in one GridFit, so the shared tail can convert
 * lengths from millimetres to points and copy the other request settings. A failed check or
 * planner ends the build with an error string and no job.
 */
#include "tunsel-pdf/impose/job.h"

#include <utility>

#include "tunsel-pdf/impose/free_grid.h"

namespace tunsel::pdf::impose {

std::expected<ImpositionJob, std::string> build_imposition_job(const ImpositionDataInput& request) {
  // An absent pattern passes; a present one must match exactly, including case.
  if (request.page_pattern && *request.page_pattern != "SEQUENTIAL" &&
      *request.page_pattern != "ALTERNATING_PAIRS") {
    return std::unexpected(std::string("Unknown page pattern"));
  }

  ImpositionJob job;
  GridFit fit;
  // A finishing mode other than Free wins over aero_cut. A finishing entry in Free mode counts as
  // none, so the other two branches stay open to it. At most one of finishing_plan and
  // machine_layout is therefore set.
  if (request.finishing && request.finishing->mode != Mode::Free) {
    auto planned = plan_finishing(request, *request.finishing);
    if (!planned) return std::unexpected(std::move(planned.error()));
    fit = std::move(planned->fit);
    job.finishing_plan = std::move(planned->plan);
  } else if (!request.aero_cut) {
    auto fitted = fit_free_grid(request);
    if (!fitted) return std::unexpected(std::move(fitted.error()));
    fit = std::move(*fitted);
  } else {
    auto factory = validate_aerocut_layout(request, *request.aero_cut);
    if (!factory) return std::unexpected(std::move(factory.error()));
    fit = std::move(factory->fit);
    job.machine_layout = std::move(factory->machine_layout);
  }

  job.sheet_width_pt = fit.sheet_width_mm * kImposePointsPerMm;
  job.sheet_height_pt = fit.sheet_height_mm * kImposePointsPerMm;
  job.item_width_pt = fit.item_width_mm * kImposePointsPerMm;
  job.item_height_pt = fit.item_height_mm * kImposePointsPerMm;
  job.columns = fit.columns;
  job.rows = fit.rows;
  // The gaps stay in millimetres, unlike the sizes above, so code that positions items has to
  // convert them itself.
  job.column_spacings_mm = std::move(fit.column_spacings_mm);
  job.row_spacings_mm = std::move(fit.row_spacings_mm);
  job.bleed_pt = fit.bleed_mm * kImposePointsPerMm;
  job.items_rotated = fit.items_rotated;

  job.layout = request.layout;
  job.bleed_type = request.bleed_type;
  job.source_sizing = request.source_sizing;
  job.source_scale_axis = request.source_scale_axis;
  // Without cut stack options the finisher stays unset, and assign_pages_by_pattern then fills a
  // CutStack job sequentially.
  if (request.cut_stack_options) job.finisher = request.cut_stack_options->finisher;
  job.crop_marks = request.crop_marks;
  // The cutter's marks are printed on the front only, so the back must line up with it.
  job.front_back_alignment = request.front_back_alignment || job.finishing_plan.has_value() ||
                             job.machine_layout.has_value();
  job.mirror_back = request.mirror_back;
  job.automatic_sheet_orientation = request.automatic_sheet_orientation;
  job.automatic_item_orientation = request.automatic_item_orientation;
  job.automatic_columns = request.automatic_number_of_horizontal_items;
  job.automatic_rows = request.automatic_number_of_vertical_items;
  job.automatic_column_spacing = request.automatic_spacing_horizontal;
  job.automatic_row_spacing = request.automatic_spacing_vertical;
  job.page_pattern = request.page_pattern;
  job.binding_edge = request.binding_edge;
  job.duplex_mode = request.duplex_mode;
  job.back_page_rotation = request.back_page_rotation;
  job.pages_per_signature = request.pages_per_signature;
  job.source_page_count = request.source_page_count;
  job.manual_page_assignments = request.manual_page_assignments;
  return job;
}

}  // namespace tunsel::pdf::impose
