// Turning the interpreter's paint of a drawing call into the paint of a display item.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pdf/graphics_state.h"
#include "recording_context.h"
#include "tunsel/display_list.h"

namespace tunsel::record {

struct ConvertedPaint {
  ItemPaint paint;
  float opacity = 1;  // the colour's alpha; push_display_item clamps it
  ColorFamily family = ColorFamily::Other;
};

// The record's colour through its space's converter, with the overprint mode rule: with the
// record's overprint on, OPM 1, outside soft-mask content and in DeviceCMYK or a
// four-component ICCBased space, the zero amounts leave the ink vector so the backdrop of
// those inks shows through. None when the space paints nothing. `depth` is the recording's
// nesting, which bounds the pattern cells a tiling paint records.
std::optional<ConvertedPaint> convert_paint(RecordingContext& context, bool luminosity,
                                            const platform::pdf::PaintRecord& record,
                                            std::uint32_t depth = 0);

}  // namespace tunsel::record
