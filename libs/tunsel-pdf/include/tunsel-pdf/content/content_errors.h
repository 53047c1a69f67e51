// The refusals of content editing. Each builds a new PdfEditError with a fixed code and an
// English message; the edit that meets one gives up on the whole document.
#pragma once

#include <string>

#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// "unsupported-content": a Q with nothing saved.
PdfEditError unbalanced_graphics_state_error();
// "unsupported-content": an ET without an open text object.
PdfEditError unbalanced_text_object_error();
// "unsupported-content": a form XObject that cannot be found or read.
PdfEditError form_read_error();
// "unsupported-content": a BI without its image.
PdfEditError inline_image_error();
// "invalid-pdf": a resource name that cannot be used.
PdfEditError invalid_resource_name_error();
// "write-failed" with the writer's own text.
PdfEditError pdf_write_failed_error(std::string message);
// "unsupported-font" with the reader's own text.
PdfEditError unsupported_font_error(std::string message);
// "unsupported-content": content that does not split into operations completely (any cause).
PdfEditError content_parse_error();
// "nesting-too-deep": Contents arrays nested too deep, or holding themselves.
PdfEditError contents_recursive_error();
// "unsupported-content": a Contents value or element that is not a stream or an array.
PdfEditError contents_kind_error();
// "nesting-too-deep": content rewriting entered too deep (forms drawing forms).
PdfEditError content_nesting_error();
// "unsupported-content": a stream that cannot be decoded, with the reason.
PdfEditError content_decode_error(const std::string& reason);

}  // namespace tunsel::pdf
