/*
 * Holds the light and the dark colour table and chooses between them by the user's setting and the
 * window's own appearance.
 */
#include "tunsel-app/theme.h"

namespace tunsel::app {

// The values are positional: a change to the order of Theme's fields has to be made in both
// tables.
Theme light_theme() {
  return Theme{0xFAFAFA, 0x171717, 0xFFFFFF, 0x171717, 0xFAFAFA, 0xF8F8F8,
               0x737373, 0xF0F0F0, 0xEDEDED, 0xD32F2F, 0x388E3C, 0xF57C03,
               0x1A76D2, 0xEBEBEB, 0x1A76D2, 0xD32F2F, false};
}

Theme dark_theme() {
  return Theme{0x18191B, 0xFAFAFA, 0x222325, 0xFAFAFA, 0x171717, 0x2C2E30,
               0xACACAC, 0x343539, 0x434549, 0xE57373, 0x81C784, 0xFFB74D,
               0x64B5F6, 0x111214, 0x1A76D2, 0xD32F2F, true};
}

Theme choose_theme(Appearance appearance, bool window_is_light) {
  switch (appearance) {
    case Appearance::Light: return light_theme();
    case Appearance::Dark: return dark_theme();
    case Appearance::System: break;
  }
  // Reached for System, which follows the window.
  return window_is_light ? light_theme() : dark_theme();
}

}  // namespace tunsel::app
