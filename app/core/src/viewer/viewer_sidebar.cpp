// The sidebar's handlers: its sections, the ink list, the output preview switches and steps,
// the inspector's results and the preflight of each tab.
#include <algorithm>

#include "tunsel-app/view/view_render.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

void Viewer::toggle_sidebar_section(std::uint8_t section) {
  auto found = std::find(open_sections.begin(), open_sections.end(), section);
  if (found != open_sections.end()) {
    open_sections.erase(found);
  } else {
    open_sections.push_back(section);
  }
  services_.redraw();
}

void Viewer::select_ink_plane(std::uint64_t index) {
  DocumentView& v = current_.view;
  // Total ink and a single plane exclude each other: choosing a plane ends the total view here,
  // and switching the total view clears the plane in toggle_output_preview_option.
  v.preview.total_ink_view = false;
  const bool shown = v.plane && *v.plane == index;
  // With four inks, index 2 shows that plane, a second call with 2 returns to the normal view, and
  // an index of 7 clears the plane as well.
  if (index < v.ink_count && !shown) {
    v.plane = static_cast<std::uint32_t>(index);
  } else {
    v.plane.reset();
  }
  services_.redraw();
}

void Viewer::toggle_ink_hidden(std::uint64_t index) {
  // One bit stands for each ink, so index 3 flips the value 8. The bound is needed because
  // shifting a 64-bit value by 64 or more is undefined.
  if (index < 64) current_.view.hidden_inks ^= std::uint64_t{1} << index;
  services_.redraw();
}

// Clears the queued sample as well as the shown one, so that neither outlives the preview settings
// it was requested under.
void Viewer::drop_ink_readout() {
  ink_sample_.reset();
  queued_ink_sample_.reset();
}

void Viewer::toggle_output_preview_option(std::string_view id) {
  DocumentView& v = current_.view;
  OutputPreview& p = v.preview;
  if (id == "output-total-ink") {
    v.plane.reset();
    p.total_ink_view = !p.total_ink_view;
  } else if (id == "output-overprint") {
    p.simulate_overprint = !p.simulate_overprint;
  } else if (id == "output-warn-overprint") {
    p.warn_overprint = !p.warn_overprint;
  } else if (id == "output-warn-white") {
    p.warn_white_overprint = !p.warn_white_overprint;
  } else if (id == "output-warn-rich") {
    p.warn_rich_black = !p.warn_rich_black;
  } else if (id == "output-inspector") {
    v.inspector = !v.inspector;
  } else {
    // An unknown id changes nothing, so it skips the dropped readout and the redraw as well.
    return;
  }
  drop_ink_readout();
  services_.redraw();
}

void Viewer::step_ink_limit(int delta) {
  auto& limit = current_.view.preview.ink_limit_percent;
  // The sum is made in 64 bits and clamped before it is narrowed, so a large step cannot wrap
  // around. From 15, a step of -10 gives 5, which becomes 10.
  limit =
      static_cast<std::uint16_t>(std::clamp<std::int64_t>(limit + std::int64_t{delta}, 10, 4000));
  drop_ink_readout();
  services_.redraw();
}

void Viewer::step_rich_black_threshold(int delta) {
  auto& k = current_.view.preview.rich_black_k_percent;
  // The range of 0 to 100 fits the 8-bit field after the clamp: 95 with a step of 10 ends at 100.
  k = static_cast<std::uint8_t>(std::clamp<std::int64_t>(k + std::int64_t{delta}, 0, 100));
  drop_ink_readout();
  services_.redraw();
}

void Viewer::select_inspected_object(std::uint64_t index) {
  if (current_.inspection) current_.inspection->selected = index;
  services_.redraw();
}

void Viewer::store_inspection(InspectOutcome outcome) {
  // An inspection can finish after the user has moved on. It is kept only if the tab, the
  // inspection generation and the page all still match; otherwise the present result stays.
  if (outcome.tab_id != active_tab_id_ || outcome.generation != inspect_generation_ ||
      outcome.inspection.page != current_.view.page_index) {
    return;
  }
  current_.inspection = std::move(outcome.inspection);
  services_.redraw();
}

// The active tab's live state is in current_, while the others keep theirs in saved, so the active
// id must be tested before the search. The pointer is not owned by the caller and is null for id 0
// or an unknown tab.
TabState* Viewer::tab_state(std::uint64_t tab_id) {
  if (tab_id == 0) return nullptr;
  if (tab_id == active_tab_id_) return &current_;
  for (auto& tab : tabs_) {
    if (tab.id == tab_id) return tab.saved.get();
  }
  return nullptr;
}

void Viewer::start_preflight(const preflight::Profile& profile) {
  if (!current_.document || !current_.document_bytes) return;
  if (current_.preflight && std::holds_alternative<preflight_state::Running>(*current_.preflight)) {
    return;
  }
  // Set before the service is called, so a further request for this tab returns early and a result
  // stored during the call is not overwritten by Running.
  current_.preflight = preflight_state::Running{};
  services_.start_preflight(PreflightTask{active_tab_id_, current_.document_bytes, profile,
                                          desktop_record_options(cmyk_profile_)});
}

void Viewer::store_preflight(std::uint64_t tab_id, PreflightState state) {
  // The result goes to the tab that asked for it, even if another one is active by now. If that
  // tab is gone or has no document, the result is dropped.
  TabState* tab = tab_state(tab_id);
  if (tab == nullptr || !tab->document) return;
  tab->preflight = std::move(state);
  services_.redraw();
}

void Viewer::select_print_profile(std::string_view id) {
  if (!current_.document_bytes) return;
  const preflight::Profile* profile = preflight::find_print_profile(id);
  if (profile == nullptr) return;
  start_preflight(*profile);
  services_.redraw();
}

void Viewer::select_finding(std::size_t index) {
  auto* done =
      current_.preflight ? std::get_if<preflight_state::Done>(&*current_.preflight) : nullptr;
  if (done == nullptr || index >= done->findings.size()) return;
  done->selected = index;
  // Findings count pages from 1 and go_to_page from 0, so a finding on page 3 goes to index 2. A
  // finding without a page is selected without moving the view.
  if (const auto page = done->findings[index].page; page && *page >= 1) {
    go_to_page(*page - 1);
  }
  services_.redraw();
}

void Viewer::open_fix_transparency_export() {
  export_settings.kind = ExportKind::RipSafePdf;
  // The kind is set first so that the card opens with it. If the card is already open, toggling
  // would close it, so it is told about the changed settings instead.
  if (!export_card_open) {
    toggle_export();
  } else {
    export_settings_changed();
  }
  services_.redraw();
}

}  // namespace tunsel::app
