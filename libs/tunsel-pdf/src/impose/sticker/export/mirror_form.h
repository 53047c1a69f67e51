// The mirrored bleed of sticker artwork: a form drawing a source form nine times, the artwork
// itself last and a copy reflected about each trim edge and corner, pushed 0.25 pt over the
// edge so that no hairline gap shows.
#pragma once

#include <expected>
#include <string>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/impose/sticker/artwork.h"

namespace tunsel::pdf::impose::detail {

struct MirrorLayout {
  double sx = 1, sy = 1;            // the source form's scale to the trim
  double bleed_x = 0, bleed_y = 0;  // points around the trim
  double ox = 0, oy = 0;            // where the scaled artwork's corner lies
  double width = 0, height = 0;     // the trim, points
};

// The form of (width + 2 bleed_x) × (height + 2 bleed_y) pt. Error: "Failed to encode mirrored
// sticker bleed form: {}".
std::expected<ArtworkXObject, std::string> add_mirror_bleed_form(platform::pdf::EditDocument& doc,
                                                                 platform::pdf::ObjectId source,
                                                                 const MirrorLayout& m);

}  // namespace tunsel::pdf::impose::detail
