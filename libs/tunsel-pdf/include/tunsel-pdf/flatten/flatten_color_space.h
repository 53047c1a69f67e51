// The colour space of a flattened page's images: one component per colorant of the page, in
// plane order, so that process inks and spot colours stay separate in the raster.
#pragma once

#include <string>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"
#include "tunsel/colorant.h"

namespace tunsel::pdf {

// /DeviceCMYK for a page of the four process inks only (nothing is added to `doc`).
// Otherwise the direct array [/DeviceN [names in plane order] /DeviceCMYK tint attributes]:
// the tint transform a new Type 4 function stream that multiplies the white every ink leaves,
// out_e = 1 − (1 − t_e) × Π_spots (1 − t_j × c_je); the attributes an NChannel dictionary with
// each spot's own Separation over a new Type 2 function (added after the stream, in plane
// order) and the CMYK process space. Errors only from the PDF library ("write-failed").
EditResult<platform::pdf::Object> rewrite_flatten_color_spaces(platform::pdf::EditDocument& doc,
                                                               const ColorantTable& colorants);

// The text of that tint transform for `colorants` (n ≥ 4 inks, the first four process).
std::string flatten_tint_program(const ColorantTable& colorants);

}  // namespace tunsel::pdf
