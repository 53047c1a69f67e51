// The viewer's commands without data: pages, planes, panels and cards.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

// The common end of the page commands. It does not check the page, so callers must pass an index
// below the page count. The ink sample and the inspection describe the old page and are dropped,
// and the generation moves on with them.
void Viewer::change_page(std::uint64_t page) {
  current_.view.page_index = page;
  current_.view.recenter_view = true;
  ink_sample_.reset();
  current_.inspection.reset();
  ++inspect_generation_;
  services_.redraw();
}

void Viewer::go_to_page(std::uint64_t index) {
  if (index < current_.view.page_count && index != current_.view.page_index) change_page(index);
}

void Viewer::first_page() {
  if (current_.view.page_count > 0 && current_.view.page_index != 0) change_page(0);
}

void Viewer::last_page() {
  const std::uint64_t n = current_.view.page_count;
  // An empty document gives target 0, which then fails the range test and leaves the view alone.
  const std::uint64_t target = n == 0 ? 0 : n - 1;
  if (target < n && target != current_.view.page_index) change_page(target);
}

void Viewer::next_page() {
  if (current_.view.page_index + 1 < current_.view.page_count) {
    change_page(current_.view.page_index + 1);
  }
}

void Viewer::prev_page() {
  const std::uint64_t c = current_.view.page_index;
  if (c > 0 && c - 1 < current_.view.page_count) change_page(c - 1);
}

// Steps through the single inks and back to the composite: with 4 inks the order is composite, 0,
// 1, 2, 3, composite. Without inks the composite stays.
void Viewer::next_plane() {
  DocumentView& v = current_.view;
  v.preview.total_ink_view = false;
  if (v.plane) {
    // The addition is done in 64 bits, so the largest index cannot wrap to 0.
    if (*v.plane + 1ULL < v.ink_count) {
      v.plane = *v.plane + 1;
    } else {
      v.plane.reset();
    }
  } else if (v.ink_count > 0) {
    v.plane = 0;
  }
  services_.redraw();
}

void Viewer::show_composite() {
  current_.view.preview.total_ink_view = false;
  current_.view.plane.reset();
  services_.redraw();
}

void Viewer::toggle_sidebar() {
  sidebar_shown = !sidebar_shown;
  services_.redraw();
}

void Viewer::toggle_pages() {
  pages_strip_shown = !pages_strip_shown;
  services_.redraw();
}

void Viewer::toggle_settings() {
  settings_card_open = !settings_card_open;
  // The settings and export cards exclude each other: opening one closes the other, while closing
  // one leaves the other untouched.
  if (settings_card_open) export_card_open = false;
  services_.redraw();
}

void Viewer::toggle_export() {
  export_card_open = !export_card_open;
  if (export_card_open) settings_card_open = false;
  services_.redraw();
}

// Closes the imposition browser and its open selection list along with the cards, and forgets the
// save target. The viewer gets the focus back even if nothing was open.
void Viewer::close_cards() {
  if (settings_card_open) {
    settings_card_open = false;
    services_.redraw();
  }
  if (export_card_open) {
    export_card_open = false;
    services_.redraw();
  }
  imposition.browser.open = false;
  imposition.browser.save_target.reset();
  imposition.select.open.reset();
  services_.redraw();
  services_.focus_viewer();
}

void Viewer::open_section(std::uint8_t section) {
  sidebar_shown = true;
  // The list holds a section at most once, so opening it again only brings back the sidebar.
  if (std::find(open_sections.begin(), open_sections.end(), section) == open_sections.end()) {
    open_sections.push_back(section);
  }
  services_.redraw();
}

std::string page_indicator_text(const Viewer& viewer) {
  const DocumentView& v = viewer.view();
  // The minimum matters for an empty document, which shows "0 / 0" instead of "1 / 0".
  return fmt::format("{} / {}", std::min(v.page_index + 1, v.page_count), v.page_count);
}

// Rounded to whole percent: a zoom of 0.333 shows as 33%.
std::string zoom_text(float zoom) { return fmt::format("{}%", std::lround(zoom * 100.0)); }

}  // namespace tunsel::app
