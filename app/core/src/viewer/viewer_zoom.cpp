// Zoom, fit, scrolling and the pointer's drags over the page view.
#include <algorithm>
#include <cmath>

#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

Viewer::ViewKind Viewer::active_view_kind() const {
  return imposition.imposition_view ? ViewKind::Sheet : ViewKind::Document;
}

// Gives the zoom and scroll that belong to a kind. The sheet has one view shared by all tabs,
// while the document view is part of current_ and moves with its tab.
ViewState& Viewer::view_state(ViewKind kind) {
  return kind == ViewKind::Sheet ? imposition.sheet_view : current_.view.view;
}

const ViewState& Viewer::active_view() const {
  return imposition.imposition_view ? imposition.sheet_view : current_.view.view;
}

bool& Viewer::recenter_request(ViewKind kind) {
  return kind == ViewKind::Sheet ? imposition.recenter_sheet_view : current_.view.recenter_view;
}

const std::optional<Box>& Viewer::canvas_bounds(ViewKind kind) const {
  return kind == ViewKind::Sheet ? sheet_canvas_bounds_ : canvas_bounds_;
}

// Page or sheet size in points. The sheet counts only if its preview was made for the active tab.
// The negated comparisons also turn away NaN, so callers get a positive sheet size or nothing.
std::optional<Size2> Viewer::view_page_size(ViewKind kind) const {
  if (kind == ViewKind::Document) return page_size();
  const auto& preview = imposition.imposition_preview;
  if (!preview || preview->key.document_revision != active_tab_id_ || !(preview->sheet_pt[0] > 0) ||
      !(preview->sheet_pt[1] > 0))
    return std::nullopt;
  return Size2{static_cast<float>(preview->sheet_pt[0]), static_cast<float>(preview->sheet_pt[1])};
}

Size2 Viewer::viewport_size() const { return viewport_size(active_view_kind()); }

// Prefers the measured canvas. Until its bounds are larger than one unit each way, the size is
// worked out from the window less the bars and strips around the canvas.
Size2 Viewer::viewport_size(ViewKind kind) const {
  const std::optional<Box>& bounds = canvas_bounds(kind);
  if (bounds && bounds->width > 1 && bounds->height > 1) {
    return {static_cast<float>(bounds->width), static_cast<float>(bounds->height)};
  }
  const float width = frame_.window_width - (pages_strip_shown ? kPagesStripWidth : 0) -
                      (sidebar_shown ? sidebar_width : kRailWidth);
  const float height = frame_.window_height - kTabBarHeight - kToolbarHeight - kStatusBarHeight;
  // At least 1 each way, so a tiny window cannot give a zero or negative viewport.
  return {std::max(width, 1.0f), std::max(height, 1.0f)};
}

// Null when no document is open or the page is past the end, so callers must check.
const PageFacts* Viewer::page_facts(std::uint64_t page) const {
  if (!current_.document || page >= current_.document->pages.size()) return nullptr;
  return &current_.document->pages[page];
}

std::optional<Size2> Viewer::page_size() const {
  const PageFacts* facts = page_facts(current_.view.page_index);
  if (facts == nullptr) return std::nullopt;
  return Size2{static_cast<float>(facts->width_pt), static_cast<float>(facts->height_pt)};
}

// Top left corner of the document page relative to the canvas, not to the window.
// view_point_to_page adds the canvas offset itself.
std::optional<std::pair<float, float>> Viewer::page_origin_in_canvas() const {
  auto page = page_size();
  if (!page) return std::nullopt;
  const Size2 vp = viewport_size(ViewKind::Document);
  const ViewState& v = current_.view.view;
  return std::pair{page_origin(vp.width, page->width * v.zoom, v.scroll_x),
                   page_origin(vp.height, page->height * v.zoom, v.scroll_y)};
}

// The sheet's counterpart to page_origin_in_canvas, with the zoomed width and height included. The
// position is relative to the canvas.
std::optional<Box> Viewer::sheet_placement() const {
  auto sheet = view_page_size(ViewKind::Sheet);
  if (!sheet) return std::nullopt;
  const Size2 vp = viewport_size(ViewKind::Sheet);
  const ViewState& v = imposition.sheet_view;
  const float w = sheet->width * v.zoom;
  const float h = sheet->height * v.zoom;
  return Box{page_origin(vp.width, w, v.scroll_x), page_origin(vp.height, h, v.scroll_y), w, h};
}

void Viewer::set_scroll(float x, float y, float viewport_width, float viewport_height) {
  set_scroll(active_view_kind(), x, y, Size2{viewport_width, viewport_height});
}

// Clamping uses the zoom already stored in the view, so a new zoom must be written before this is
// called. Without a known page the scroll stays as it was.
void Viewer::set_scroll(ViewKind kind, float x, float y, Size2 viewport) {
  auto page = view_page_size(kind);
  if (!page) return;
  ViewState& v = view_state(kind);
  v.scroll_x = clamp_scroll(x, page->width * v.zoom, viewport.width);
  v.scroll_y = clamp_scroll(y, page->height * v.zoom, viewport.height);
}

// Brings the active view in line with the current viewport. The order matters: the fit sets the
// zoom, recentring uses that zoom, and the clamp comes last.
void Viewer::update_active_view() {
  const ViewKind kind = active_view_kind();
  auto page = view_page_size(kind);
  if (!page) return;
  const Size2 vp = viewport_size(kind);
  ViewState& v = view_state(kind);
  if (auto z = fit_zoom(v.fit_mode, vp, *page)) v.zoom = *z;
  // The request is cleared only here, after the page size is known, so a recentre asked for
  // earlier waits until there is a page to centre.
  if (bool& recenter = recenter_request(kind)) {
    recenter = false;
    v.scroll_x = recentred_scroll(page->width * v.zoom, vp.width);
    v.scroll_y = recentred_scroll(page->height * v.zoom, vp.height);
  }
  set_scroll(kind, v.scroll_x, v.scroll_y, vp);
}

// Sets a zoom chosen by the user, which ends any fit mode, and scrolls so that the point under the
// anchor stays put. The anchor is in window coordinates; without one, the middle of the viewport
// is held.
void Viewer::apply_zoom(float new_zoom, std::optional<std::pair<float, float>> anchor) {
  const ViewKind kind = active_view_kind();
  ViewState& v = view_state(kind);
  const float old_zoom = v.zoom;
  const bool was_free = v.fit_mode == FitMode::Free;
  v.fit_mode = FitMode::Free;
  v.zoom = new_zoom;
  // Leaving a fit mode at an unchanged zoom still goes on to the redraw; only a view that was
  // already free has nothing to update.
  if (new_zoom == old_zoom && was_free) return;
  if (auto page = view_page_size(kind)) {
    const Size2 vp = viewport_size(kind);
    float ax = vp.width / 2;
    float ay = vp.height / 2;
    if (anchor) {
      const std::optional<Box>& bounds = canvas_bounds(kind);
      // anchored_scroll works inside the canvas, so the canvas offset is taken off: a pointer at
      // 350 over a canvas starting at 200 gives 150.
      ax = anchor->first - (bounds ? static_cast<float>(bounds->x) : 0);
      ay = anchor->second - (bounds ? static_cast<float>(bounds->y) : 0);
    }
    set_scroll(kind, anchored_scroll(ax, vp.width, page->width, old_zoom, new_zoom, v.scroll_x),
               anchored_scroll(ay, vp.height, page->height, old_zoom, new_zoom, v.scroll_y), vp);
  }
  services_.redraw();
}

void Viewer::zoom_in(std::optional<std::pair<float, float>> anchor) {
  apply_zoom(ladder_zoom_in(active_view().zoom), anchor);
}

void Viewer::zoom_out(std::optional<std::pair<float, float>> anchor) {
  apply_zoom(ladder_zoom_out(active_view().zoom), anchor);
}

void Viewer::actual_size(std::optional<std::pair<float, float>> anchor) {
  apply_zoom(1.0f, anchor);
}

// Only the zoom is limited here; the scroll is left for the next clamp.
void Viewer::set_free_zoom(float zoom) {
  current_.view.view.fit_mode = FitMode::Free;
  current_.view.view.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  services_.redraw();
}

void Viewer::fit_page() {
  view_state(active_view_kind()).fit_mode = FitMode::FitPage;
  // The zoom itself is not computed here. update_active_view does that from the fit mode and then
  // acts on this request.
  recenter_request(active_view_kind()) = true;
  services_.redraw();
}

void Viewer::fit_width() {
  view_state(active_view_kind()).fit_mode = FitMode::FitWidth;
  recenter_request(active_view_kind()) = true;
  services_.redraw();
}

// With ctrl held the wheel zooms around the pointer, otherwise it scrolls. Line steps count as 20
// units each, so three lines move the view by 60.
void Viewer::zoom_by_wheel(const WheelEvent& event) {
  const float scale = event.in_lines ? 20.0f : 1.0f;
  const float dx = event.dx * scale;
  const float dy = event.dy * scale;
  const ViewState& v = active_view();
  if (event.pointer.ctrl) {
    const float factor = wheel_zoom_factor(dy);
    // A purely horizontal movement has dy 0 and a factor of exactly 1, and must not end a fit
    // mode.
    if (factor == 1.0f) return;
    apply_zoom(std::clamp(v.zoom * factor, kMinZoom, kMaxZoom),
               std::pair{event.pointer.x, event.pointer.y});
    return;
  }
  // Shift turns a vertical wheel sideways, but only if the event has no horizontal part of its
  // own.
  const bool sideways = event.pointer.shift && dx == 0;
  const float step_x = sideways ? dy : dx;
  const float step_y = sideways ? 0 : dy;
  const Size2 vp = viewport_size();
  set_scroll(v.scroll_x + step_x, v.scroll_y + step_y, vp.width, vp.height);
  services_.redraw();
}

// While the inspector is on, a press asks about the point under it and does not start a pan. A
// press beside the page does nothing in that mode.
void Viewer::canvas_press(const PointerEvent& event) {
  if (current_.view.inspector) {
    auto point = view_point_to_page(event.x, event.y);
    if (!point) return;
    InspectTask task;
    task.tab_id = active_tab_id_;
    task.page = current_.view.page_index;
    task.page_x = point->first;
    task.page_y = point->second;
    // capture_tab_state raises inspect_generation_, so the number in a task from before a tab
    // switch differs from the current one.
    task.generation = inspect_generation_;
    task.recorded = recorded_page(current_.view.page_index);
    services_.start_inspect(std::move(task));
    return;
  }
  begin_pan(event);
}

void Viewer::begin_pan(const PointerEvent& event) {
  const ViewState& v = active_view();
  // Keeps the scroll at the press, and pointer_move adds the whole distance to it. Pressed at x
  // 100 with scroll 40, a pointer at 130 asks for 70. Clamping on the way therefore leaves no
  // lasting offset.
  pan_ = PanDrag{event.x, event.y, v.scroll_x, v.scroll_y};
  services_.redraw();
}

void Viewer::begin_sidebar_resize(const PointerEvent& event) {
  sidebar_drag_ = SidebarDrag{event.x, sidebar_width};
  services_.redraw();
}

// Sidebar resizing goes first, then panning, then the ink readout. The pointer is stored in every
// case because resample_after_view_change uses it when the page moves under a resting pointer.
void Viewer::pointer_move(const PointerEvent& event) {
  pointer_ = std::pair{event.x, event.y};
  if (sidebar_drag_) {
    // A release outside the window may never arrive as an event, so a move without the button also
    // ends the drag.
    if (!event.left) {
      sidebar_drag_.reset();
      return;
    }
    // Measured from the press: starting at x 300 with width 260, a pointer at 340 asks for 300,
    // which is then limited.
    const float width = std::clamp(event.x - sidebar_drag_->x + sidebar_drag_->width,
                                   kMinSidebarWidth, kMaxSidebarWidth);
    if (width != sidebar_width) {
      sidebar_width = width;
      services_.redraw();
    }
    return;
  }
  // Under the preset browser nothing moves; over the sheet there are no inks to read.
  if (preset_browser_modal() || (!pan_ && imposition.imposition_view)) {
    clear_ink_sample(false);
    return;
  }
  if (pan_) {
    if (event.left || event.middle) {
      const Size2 vp = viewport_size();
      set_scroll(pan_->scroll_x + (event.x - pan_->x), pan_->scroll_y + (event.y - pan_->y),
                 vp.width, vp.height);
    } else {
      pan_.reset();
    }
    services_.redraw();
    return;
  }
  const auto request = ink_request_under_pointer();
  if (!request) return clear_ink_sample();
  request_ink_sample(*request);
}

void Viewer::pointer_left() {
  pointer_.reset();
  clear_ink_sample();
}

// Builds the request for the page point under the pointer, or nothing when the pointer is off the
// canvas, off the page or over the sheet.
std::optional<InkSampleRequest> Viewer::ink_request_under_pointer() const {
  if (!pointer_ || imposition.imposition_view) return std::nullopt;
  const auto [x, y] = *pointer_;
  if (canvas_bounds_ &&
      !(x >= canvas_bounds_->x && x < canvas_bounds_->x + canvas_bounds_->width &&
        y >= canvas_bounds_->y && y < canvas_bounds_->y + canvas_bounds_->height)) {
    return std::nullopt;
  }
  const auto point = view_point_to_page(x, y);
  if (!point) return std::nullopt;
  // One point covers scale times zoom device pixels. At scale 2 and zoom 1.5 this gives 216 dpi,
  // and a point at 100 pt lands on pixel 300.
  const double dpi = frame_.scale * current_.view.view.zoom * 72.0;
  const auto pixel = [dpi](double v) {
    // Converting a double outside the range of the integer type is undefined, so the value is
    // clamped first.
    return static_cast<std::uint32_t>(std::clamp(v / 72.0 * dpi, 0.0, 4294967295.0));
  };
  InkSampleRequest request;
  request.page = current_.view.page_index;
  request.dpi = dpi;
  request.page_x = point->first;
  request.page_y = point->second;
  request.pixel_x = pixel(point->first);
  request.pixel_y = pixel(point->second);
  request.simulate_overprint = current_.view.preview.simulate_overprint;
  return request;
}

// One sample runs at a time. While it does, only the newest request is queued, so a fast pointer
// does not build up a backlog.
void Viewer::request_ink_sample(const InkSampleRequest& request) {
  if (ink_sample_running_) {
    queued_ink_sample_ = request;
    last_ink_request_ = request;
  } else if (start_ink_sample(request)) {
    last_ink_request_ = request;
  }
}

void Viewer::clear_ink_sample(bool redraw) {
  last_ink_request_.reset();
  queued_ink_sample_.reset();
  // The running sample is not stopped here, only marked so that its result can be told apart as
  // outdated.
  if (ink_sample_running_) running_ink_sample_stale_ = true;
  if (ink_sample_) {
    ink_sample_.reset();
    if (redraw) services_.redraw();
  }
}

// Reads the inks again when the page moved and the pointer did not. During a pan or a sidebar drag
// it waits.
void Viewer::resample_after_view_change() {
  if (!pointer_ || pan_ || sidebar_drag_) return;
  const auto request = ink_request_under_pointer();
  if (!request) {
    if (ink_sample_ || last_ink_request_) clear_ink_sample();
    return;
  }
  // The request holds page, resolution and position, so an equal one would give the same reading
  // again.
  if (request == last_ink_request_) return;
  // What the readout shows, and what is on its way, belong to the point that moved away.
  ink_sample_.reset();
  if (ink_sample_running_) running_ink_sample_stale_ = true;
  request_ink_sample(*request);
}

void Viewer::pointer_release() {
  const bool was_dragging = pan_ || sidebar_drag_;
  pan_.reset();
  sidebar_drag_.reset();
  if (was_dragging) services_.redraw();
}

void Viewer::pan_unclamped(float dx, float dy) {
  current_.view.view.scroll_x += dx;
  current_.view.view.scroll_y += dy;
  services_.redraw();
}

// Turns a window position into points from the top left corner of the page. With the canvas at
// 200, the page origin at 50 and zoom 2, x 350 gives (350 - 200 - 50) / 2 = 50.
std::optional<std::pair<double, double>> Viewer::view_point_to_page(float x, float y) const {
  auto page = page_size();
  auto origin = page_origin_in_canvas();
  if (!page || !origin) return std::nullopt;
  const float z = current_.view.view.zoom;
  const float ox = canvas_bounds_ ? canvas_bounds_->x : 0;
  const float oy = canvas_bounds_ ? canvas_bounds_->y : 0;
  const float lx = x - ox - origin->first;
  const float ly = y - oy - origin->second;
  // The far edges are excluded. A zoom of 0 leaves an empty range, so the divisions below are not
  // reached with it.
  if (!(lx >= 0 && lx < page->width * z && ly >= 0 && ly < page->height * z)) return std::nullopt;
  return std::pair{static_cast<double>(lx / z), static_cast<double>(ly / z)};
}

}  // namespace tunsel::app
