// Shadings (the sh operator and shading patterns) as shading paints of display items.
#pragma once

#include <memory>
#include <optional>

#include "platform/pdf/shading.h"
#include "record/paint_conversion.h"
#include "record/recording_context.h"
#include "tunsel/shading_paint.h"

namespace tunsel::record {

// The shading `read`, prepared in our own form: its functions, axial axes turned onto x from 0
// to 1, function-based domains and mesh triangles in place. `shading_to_page` maps shading
// space into page space. Null when the shading cannot be used (unknown type, missing
// functions, degenerate geometry).
std::shared_ptr<const PreparedShading> prepare_shading(const ReadShading& read,
                                                       const Affine& shading_to_page,
                                                       SharedColorSpace space, float opacity);

// The shading of `object` read and its functions built, once per page and object.
std::shared_ptr<const ReadShading> read_shading_once(RecordingContext& context,
                                                     const platform::pdf::Object& object);

// The shading paint of a shading: its converter, its 1024-colour table for axial and radial
// shadings, its background (when `use_background`: shading patterns, not the sh operator).
// A mesh shading adds "mesh-shading-low-resolution", a shading whose functions cannot be
// read or fail where they are tried "unsupported-color-space". None when the shading's space
// paints nothing or the shading cannot be read.
std::optional<ConvertedPaint> convert_shading(RecordingContext& context, bool luminosity,
                                              const platform::pdf::Object& shading,
                                              const Affine& shading_to_page, float opacity,
                                              bool use_background);

}  // namespace tunsel::record
