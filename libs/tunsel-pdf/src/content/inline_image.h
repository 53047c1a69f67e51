// Reading one inline image, from behind its "BI" to behind its "EI".
#pragma once

#include <optional>

#include "content/content_lexer.h"
#include "tunsel-pdf/content/content_object.h"

namespace tunsel::pdf::content {

// The image as a stream with full keys, the lexer moved behind "EI"; none when the image
// cannot be read.
std::optional<ContentStream> read_inline_image(ContentLexer& lexer);

}  // namespace tunsel::pdf::content
