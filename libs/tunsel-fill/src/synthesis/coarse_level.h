// The coarsest level: an exhaustive initial pass, then rounds of search and vote.
#pragma once

#include <cstdint>
#include <vector>

#include "synthesis/fill_level.h"
#include "tunsel-fill/fill_options.h"

namespace tunsel::fill::synthesis {

// Returns the assignments of the last round's search; the level's band holds the last vote.
// `visited` receives the candidate positions tried.
Assignments synthesize_coarsest(FillLevel& level, std::uint32_t range, const FillOptions& options,
                                std::uint64_t& visited);

// Every band pixel's features become the weighted mean of the sources that the assignments of
// the pixels around it propose for it; weights fall with the proposing assignment's cost.
// (The ink a coarse vote would blend never reaches the band: only the finest level's
// assignments choose what is copied.)
void vote(FillLevel& level, const Assignments& assignments);

}  // namespace tunsel::fill::synthesis
