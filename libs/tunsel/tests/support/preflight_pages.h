// Hand-built pages for the preflight checks: a recorded page and its page boxes.
#pragma once

#include <vector>

#include "tunsel/display_list.h"
#include "tunsel/page_geometry.h"
#include "tunsel/recorded_page.h"

namespace tunsel::testing {

struct PreflightPage {
  RecordedPage page;
  TrimBleedBoxes boxes;  // the page box only, until a test sets trim and bleed boxes
};

inline PreflightPage preflight_page(double w, double h, std::vector<DisplayItem> items) {
  PreflightPage p;
  p.page.width_pt = w;
  p.page.height_pt = h;
  p.page.display_list.items = std::move(items);
  p.boxes.page = {0, 0, w, h};
  return p;
}

}  // namespace tunsel::testing
