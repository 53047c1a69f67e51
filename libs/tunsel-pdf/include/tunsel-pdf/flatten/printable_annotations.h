// The annotations of a page that print, checked before the page is flattened: each must carry
// a saved normal appearance the renderer can draw, since the raster is all that remains.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

struct PrintableAnnotations {
  std::uint64_t count = 0;  // flattened into the raster
  // The Subtype of each printable Link or Popup annotation without an appearance (no AP, or
  // no N in it), in page order: it paints nothing, so it is left out instead of refused.
  std::vector<std::string> skipped;
};

// The annotations of page `page` whose F (an integer as stored) has Print set and Hidden
// clear. Each of them needs AP with an N that is a stream, or a dictionary of states holding a
// stream under the annotation's AS name (else under Off); a Link or Popup without AP or N is
// skipped. Errors: "invalid-pdf" for an unreadable page, Annots or annotation;
// "annotation-appearance-missing" for another printable annotation without a usable
// appearance.
EditResult<PrintableAnnotations> collect_printable_annotations(
    const platform::pdf::EditDocument& doc, platform::pdf::ObjectId page);

}  // namespace tunsel::pdf
