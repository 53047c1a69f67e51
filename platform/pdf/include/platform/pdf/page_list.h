// Reading a document's page list again, for a private parse whose page entries its owner has
// changed in memory (the bleed records a page under another CropBox and Rotate without writing
// a file). Every handle of the document sees the new list; nothing may record or render from
// the document while it is read.
#pragma once

#include "platform/pdf/document.h"

namespace tunsel::platform::pdf {

void reread_page_list(const Document& document);

}  // namespace tunsel::platform::pdf
