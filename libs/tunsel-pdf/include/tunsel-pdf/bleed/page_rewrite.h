// The rewrite of one changed bleed page in the run document: the enlarged boxes always; for a
// page that needs generation also the edge images, drawn first and clipped to the ring between
// source and target, then the page's content (or the call of its artwork form) clipped to the
// source area and the outside of the target.
#pragma once

#include <span>

#include "tunsel-pdf/bleed/artwork_form.h"
#include "tunsel-pdf/bleed/edge_images.h"
#include "tunsel-pdf/bleed/page_plan.h"
#include "tunsel-pdf/bleed/run_document.h"
#include "tunsel-pdf/edit_error.h"
#include "tunsel/colorant.h"

namespace tunsel::pdf {

// `images` and `colorants` are null when nothing was rendered, `artwork` when the page is not
// isolated. Errors: those of the content, form and image writers; "write-failed".
EditResult<void> rewrite_bleed_page(RunDocument& docs, const BleedPagePlan& plan,
                                    const BleedImages* images, std::span<const Colorant> colorants,
                                    ArtworkInput* artwork);

}  // namespace tunsel::pdf
