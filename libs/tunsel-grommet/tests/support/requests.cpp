/*
 * Builds a request with edges, spacing and inset set, leaving further fields at their defaults.
 */
#include "support/requests.h"

namespace tunsel::grommet::testing {

GrommetRequest top_edge_request() {
  GrommetRequest request;
  request.edges = {Edge::Top};
  request.spacing_mm = 100;
  request.inset_mm = 10;
  return request;
}

}  // namespace tunsel::grommet::testing
