// The annotations of a page that print, checked before the page is flattened: each must carry
// a saved normal appearance the renderer can draw, since the raster is all that remains.
#pragma once

#include <cstdint>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// The number of annotations of page `page` whose F (an integer as stored) has Print set and
// Hidden clear. Each of them needs AP with an N that is a stream, or a dictionary of states
// holding a stream under the annotation's AS name (else under Off). Errors: "invalid-pdf" for
// an unreadable page, Annots or annotation; "annotation-appearance-missing" for a printable
// annotation without a usable appearance.
EditResult<std::uint64_t> collect_printable_annotations(const platform::pdf::EditDocument& doc,
                                                        platform::pdf::ObjectId page);

}  // namespace tunsel::pdf
