#include "tunsel-app/imposition/number_text.h"

#include "tunsel/preflight/finding.h"

namespace tunsel::app {

std::string imposition_number_text(double value) { return preflight::shortest_decimal(value); }

}  // namespace tunsel::app
