// A setup that follows one AeroCut X factory job: its sheet, item, grid and gutters, a free
// grid without crop marks, as the engine requires of a saved factory layout.
#pragma once

#include "tunsel-app/imposition/setup.h"
#include "tunsel-pdf/impose/aerocut.h"

namespace tunsel::app::testing {

inline app::Setup factory_setup(std::uint16_t job_number, bool rotate = false) {
  const auto job = pdf::impose::aerocut_factory_job(job_number).value();
  app::Setup setup = default_setup();
  setup.finishing = FinishingMode::Free;
  setup.aero_cut = AeroCutSelection{job_number, 0, rotate};
  setup.item = {job.item_width_mm, job.item_height_mm};
  setup.columns = job.columns;
  setup.rows = job.rows;
  setup.gutter = {job.column_gutter_mm, job.row_gutter_mm};
  setup.crop_marks = false;
  setup.rotate_items = rotate;
  return setup;
}

}  // namespace tunsel::app::testing
