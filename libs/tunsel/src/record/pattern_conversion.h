// Tiling patterns as tiling paints: the cell recorded once, in pattern space, by a nested
// recorder of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "paint_conversion.h"
#include "platform/pdf/graphics_state.h"
#include "recording_context.h"

namespace tunsel::record {

// The tiling paint of the pattern in `record.paint`, recorded by a recorder of depth + 1:
// coloured cells as they are, uncoloured ones with the pattern's colour (the stroke colour
// when `stroke`). None at depth limits::kMaxPatternNesting or more ("nesting-too-deep"), and when
// the cell records nothing.
std::optional<ConvertedPaint> convert_tiling(RecordingContext& context, std::uint32_t depth,
                                             bool luminosity,
                                             const platform::pdf::PaintRecord& record);

}  // namespace tunsel::record
