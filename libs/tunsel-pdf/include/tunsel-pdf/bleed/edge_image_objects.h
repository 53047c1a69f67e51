// Edge images as Image XObjects whose colour space names exactly the page's inks, so the bleed
// separates onto the plates of the artwork beside it: DeviceCMYK for the four process inks,
// else DeviceN over every colorant with a PostScript calculator tint transform.
#pragma once

#include <span>
#include <string>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/bleed/edge_images.h"
#include "tunsel-pdf/edit_error.h"
#include "tunsel/colorant.h"

namespace tunsel::pdf {

// The calculator program mapping n tints to C M Y K as 1 − Π (1 − t_i · v(i, j)), with v the
// colorants' CMYK equivalents clamped to 0..1 (a component that is not finite counts as 0),
// each written with eight decimals.
std::string tint_transform_program(std::span<const Colorant> colorants);

// The colour space of the page's edge images: the name DeviceCMYK for four colorants, else
// [/DeviceN [names] /DeviceCMYK ref] with the tint transform added as a new object. Error:
// "unsupported-colorant" (colorant_limit_error).
EditResult<platform::pdf::Object> collect_bleed_colorants(platform::pdf::EditDocument& doc,
                                                          std::span<const Colorant> colorants);

// Adds one edge image as an 8-bit Image XObject in `color_space` (bound to `doc`), its
// samples compressed at zlib level 9 when that saves more than 19 bytes. Error:
// "write-failed".
EditResult<platform::pdf::ObjectId> write_bleed_image_xobject(
    const EdgeImage& image, platform::pdf::EditDocument& doc,
    const platform::pdf::Object& color_space);

}  // namespace tunsel::pdf
