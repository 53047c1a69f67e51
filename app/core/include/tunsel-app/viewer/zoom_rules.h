// The arithmetic of zooming and placing a page on the canvas: the zoom ladder, the fit rule,
// the recentre rule, the scroll limits and the wheel. All sizes are logical pixels; a zoom of
// 1 shows one point as one pixel.
#pragma once

#include <cstdint>
#include <optional>

namespace tunsel::app {

enum class FitMode : std::uint8_t { FitPage = 0, FitWidth = 1, Free = 2 };

inline constexpr float kMinZoom = 0.05f;
inline constexpr float kMaxZoom = 64.0f;

struct ViewState {
  float zoom = 1.0f;
  FitMode fit_mode = FitMode::FitPage;
  float scroll_x = 0;  // offset from the centred position; + moves the page right
  float scroll_y = 0;  // … and down
};

struct Size2 {
  float width = 0;
  float height = 0;
};

// The first ladder step above zoom × 1.001, else 64.
float ladder_zoom_in(float zoom);
// The last ladder step below zoom × 0.999, else 0.05.
float ladder_zoom_out(float zoom);

// The zoom that fits the page (or its width) with a 24-pixel margin each side, in steps of
// 1/200; none when the canvas is 48 pixels or less on a side or the page has no area.
std::optional<float> fit_zoom(FitMode mode, Size2 viewport, Size2 page);

// The scroll that shows a fresh page: centred when it fits, else its top-left 24 px inside.
float recentred_scroll(float page_extent, float viewport_extent);

// The scroll clamped so that 32 px of the page (or all of a smaller page) stay visible.
float clamp_scroll(float scroll, float page_extent, float viewport_extent);

// The page's top-left corner relative to the canvas.
float page_origin(float viewport_extent, float page_extent, float scroll);

// The scroll that keeps the page point under `anchor` (canvas-relative) fixed while the
// zoom goes from `old_zoom` to `new_zoom`, for one axis.
float anchored_scroll(float anchor, float viewport_extent, float page_size_pt, float old_zoom,
                      float new_zoom, float old_scroll);

// The wheel's zoom factor for a vertical pixel delta: e^(0.0025 dy).
float wheel_zoom_factor(float dy);

// Rounds x to the nearest multiple of 1/scale (halves away from zero), so that a logical
// position lands on a whole device pixel.
double snap_to_device_pixel(double x, double scale);

}  // namespace tunsel::app
