/*
 * Works out zoom steps, fit zooms and scroll positions as plain functions without state. They
 * share one convention, set by page_origin: scroll 0 centres the page, and a positive scroll moves
 * it right or down. The clamping, recentring and anchoring formulas are all derived from it, so a
 * change there has to be carried into each of them.
 */
#include "tunsel-app/viewer/zoom_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tunsel::app {
namespace {

constexpr std::array<float, 18> kLadder{0.1f, 0.25f, 0.33f, 0.5f,  0.67f, 0.75f,
                                        1.0f, 1.25f, 1.5f,  2.0f,  3.0f,  4.0f,
                                        6.0f, 8.0f,  12.0f, 16.0f, 32.0f, 64.0f};
constexpr float kFitMargin = 24;
constexpr float kKeptVisible = 32;

}  // namespace

float ladder_zoom_in(float zoom) {
  for (float step : kLadder) {
    // The tolerance treats a zoom just short of a step as that step: 1.2499 goes to 1.5, not to
    // 1.25.
    if (step > zoom * 1.001f) return step;
  }
  return kMaxZoom;
}

float ladder_zoom_out(float zoom) {
  for (auto it = kLadder.rbegin(); it != kLadder.rend(); ++it) {
    if (*it < zoom * 0.999f) return *it;
  }
  return kMinZoom;
}

// Gives nothing in free mode or when page or viewport leaves no room, and the caller then keeps
// its zoom.
std::optional<float> fit_zoom(FitMode mode, Size2 viewport, Size2 page) {
  if (mode == FitMode::Free || !(page.width > 0) || !(page.height > 0)) return std::nullopt;
  if (!(viewport.width > 2 * kFitMargin) || !(viewport.height > 2 * kFitMargin)) {
    return std::nullopt;
  }
  float z = (viewport.width - 2 * kFitMargin) / page.width;
  if (mode == FitMode::FitPage) z = std::min(z, (viewport.height - 2 * kFitMargin) / page.height);
  // Rounds down to steps of 0.005 so that rounding cannot eat into the margin: 552 / 842 = 0.6555
  // becomes 0.655.
  z = std::floor(z * 200) / 200;
  return std::clamp(z, kMinZoom, kMaxZoom);
}

float recentred_scroll(float page_extent, float viewport_extent) {
  if (page_extent + 2 * kFitMargin > viewport_extent) {
    // Puts the page's leading edge at the margin, since page_origin then comes to exactly 24.
    return (page_extent - viewport_extent) / 2 + kFitMargin;
  }
  return 0;
}

// Keeps a strip of the page in sight. For a page of 600 in a viewport of 800 the limit is 700 - 32
// = 668; the origin is then 768, with 32 still showing.
float clamp_scroll(float scroll, float page_extent, float viewport_extent) {
  const float limit =
      std::max(0.0f, (viewport_extent + page_extent) / 2 - std::min(page_extent, kKeptVisible));
  return std::clamp(scroll, -limit, limit);
}

float page_origin(float viewport_extent, float page_extent, float scroll) {
  return (viewport_extent - page_extent) / 2 + scroll;
}

// Finds the page point under the anchor at the old zoom and solves for the scroll that puts it
// back there. With anchor 500, viewport 800, a 400 pt page and zoom 1 to 2, the point is 300 and
// the scroll -100.
float anchored_scroll(float anchor, float viewport_extent, float page_size_pt, float old_zoom,
                      float new_zoom, float old_scroll) {
  const float origin = page_origin(viewport_extent, page_size_pt * old_zoom, old_scroll);
  const float point = (anchor - origin) / old_zoom;
  return anchor - point * new_zoom - (viewport_extent - page_size_pt * new_zoom) / 2;
}

// Being exponential, equal steps back and forth cancel out.
float wheel_zoom_factor(float dy) { return std::exp(0.0025f * dy); }

double snap_to_device_pixel(double x, double scale) {
  // Also catches NaN, which would otherwise spread into the position.
  if (!(scale > 0)) return x;
  return std::round(x * scale) / scale;
}

}  // namespace tunsel::app
