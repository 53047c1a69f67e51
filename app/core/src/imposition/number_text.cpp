/*
 * Gives labels and engine requests one shared decimal form for their numbers.
 */
#include "tunsel-app/imposition/number_text.h"

#include "platform/text/number_form.h"

namespace tunsel::app {

std::string imposition_number_text(double value) { return platform::text::shortest_decimal(value); }

}  // namespace tunsel::app
