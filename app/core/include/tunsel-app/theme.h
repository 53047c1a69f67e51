// The interface palette: sixteen opaque colours and a dark flag. The widget builders name the
// same colours differently (`foreground` is `text`, `hover` is `fill`, …); their names are
// accessors of the one record, and `Palette` is the same type.
#pragma once

#include <cstdint>

#include "tunsel-app/settings.h"

namespace tunsel::app {

using Rgb = std::uint32_t;  // 0xRRGGBB

struct Theme {
  Rgb background, text, surface, strong, on_strong, surface_alt, muted, fill, border, error,
      success, warning, accent, canvas, trim_box, bleed_box;
  bool dark = false;

  Rgb foreground() const { return text; }
  Rgb primary() const { return strong; }
  Rgb primary_foreground() const { return on_strong; }
  Rgb surface_muted() const { return surface_alt; }
  Rgb muted_foreground() const { return muted; }
  Rgb hover() const { return fill; }
  Rgb danger() const { return error; }
  Rgb info() const { return accent; }
  Rgb sunken() const { return canvas; }
  Rgb marker_blue() const { return trim_box; }
  Rgb marker_red() const { return bleed_box; }
};

using Palette = Theme;

Theme light_theme();
Theme dark_theme();

// "light" and "dark" choose their palette; "system" the light one while the window looks
// light.
Theme choose_theme(Appearance appearance, bool window_is_light);

}  // namespace tunsel::app
