// Soft masks as display lists of their own: the mask group recorded once per page and key by a
// nested recorder in luminosity mode, with its backdrop amount and transfer table.
#pragma once

#include <memory>

#include "platform/pdf/graphics_state.h"
#include "tunsel/display_list.h"

namespace tunsel::record {

class PageRecorder;

// The recorded soft mask for the interpreter's `mask` (null: none). Cached in the recorder's
// RecordingContext under a key of the mask's own key, kind, backdrop components and transfer
// presence, so a mask in force for many objects is recorded once; a cached mask is returned
// at any nesting depth. Uncached masks at depth kMaxSoftMaskNesting or more, or past the
// page's soft-mask work budget, add "nesting-too-deep" and give null: the drawing goes on
// unmasked.
std::shared_ptr<const SoftMask> record_soft_mask(PageRecorder& recorder,
                                                 const platform::pdf::SharedSoftMask& mask);

}  // namespace tunsel::record
