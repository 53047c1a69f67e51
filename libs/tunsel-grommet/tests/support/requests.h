// The grommet request most tests start from.
#pragma once

#include "tunsel-grommet/grommet_request.h"

namespace tunsel::grommet::testing {

// Marks along the top edge, at most 100 mm apart, 10 mm in from the edges.
GrommetRequest top_edge_request();

}  // namespace tunsel::grommet::testing
