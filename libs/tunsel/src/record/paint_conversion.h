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
  std::uint8_t family = static_cast<std::uint8_t>(ColorFamily::Other);
};

// A colour through its space's converter, with the overprint mode rule: with overprint on,
// OPM 1, outside soft-mask content and in DeviceCMYK or a four-component ICCBased space, the
// zero amounts leave the ink vector so the backdrop of those inks shows through. None when
// the space paints nothing. Pattern paints give none until pattern recording exists.
std::optional<ConvertedPaint> convert_paint(RecordingContext& context, bool luminosity,
                                            const platform::pdf::PaintRecord& record,
                                            bool overprint, std::uint8_t overprint_mode,
                                            bool stroke, std::uint32_t depth = 0);

}  // namespace tunsel::record
