// The pixel checks of a page: total ink over the profile's limit and ink that reaches the
// trim edge without enough bleed, both from one low-resolution render.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tunsel/page_geometry.h"
#include "tunsel/preflight/finding.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/recorded_page.h"

namespace tunsel::preflight {

// The analysis resolution of a page of `width_pt` × `height_pt` with `colorants` colorants:
// at most 50 dpi, about 4,000,000 pixels (fewer with more than 16 colorants) and 16,384
// pixels a side.
double analysis_dpi(double width_pt, double height_pt, std::size_t colorants);

// Appends at most one "total-ink" and one "missing-bleed" finding; the page's total ink when
// the profile runs "total-ink". Renders only when the profile runs one of the two checks.
std::optional<PageInk> check_total_ink_and_bleed(const RecordedPage& page,
                                                 const TrimBleedBoxes& boxes,
                                                 const Profile& profile, std::uint64_t page_number,
                                                 std::vector<PreflightFinding>& findings);

}  // namespace tunsel::preflight
