/*
 * Builds the starting panel: two fresh forms, a loaded preset list and the same card selected in
 * both places.
 */
#include "tunsel-app/imposition/imposition_panel.h"

namespace tunsel::app {

ImpositionPanel apply_initial_preset() {
  ImpositionPanel panel;
  panel.forms = {new_setup_form(0), new_setup_form(1)};
  refresh_preset_list(panel.presets);
  panel.card_selection = "cards-90x50";
  panel.browser_selection = "cards-90x50";
  return panel;
}

}  // namespace tunsel::app
