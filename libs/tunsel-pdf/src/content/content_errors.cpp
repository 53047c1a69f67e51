/*
 * Builds the errors of content editing, pairing a short code for the kind of failure with a
 * readable message. Several failures share a code, so only the message tells those apart.
 */
#include "tunsel-pdf/content/content_errors.h"

#include <utility>

namespace tunsel::pdf {
namespace {

// Callers here pass string literals as the code, so the pointer stays valid however long the error
// is kept.
PdfEditError error(const char* code, std::string message) {
  return PdfEditError{code, std::move(message)};
}

}  // namespace

PdfEditError unbalanced_graphics_state_error() {
  return error("unsupported-content", "Unbalanced graphics state in PDF content.");
}

PdfEditError unbalanced_text_object_error() {
  return error("unsupported-content", "Unbalanced PDF text object.");
}

PdfEditError form_read_error() {
  return error("unsupported-content", "Cannot read a form XObject.");
}

PdfEditError inline_image_error() {
  return error("unsupported-content", "An inline image could not be preserved.");
}

PdfEditError invalid_resource_name_error() {
  return error("invalid-pdf", "Invalid resource name.");
}

// The code is fixed and the caller supplies the whole message, which is shown unchanged.
PdfEditError pdf_write_failed_error(std::string message) {
  return error("write-failed", std::move(message));
}

PdfEditError unsupported_font_error(std::string message) {
  return error("unsupported-font", std::move(message));
}

PdfEditError content_parse_error() {
  return error("unsupported-content", "Cannot parse the complete PDF content stream safely.");
}

PdfEditError contents_recursive_error() {
  return error("nesting-too-deep", "PDF contents are recursive.");
}

PdfEditError contents_kind_error() {
  return error("unsupported-content", "Page Contents is not a stream or stream array.");
}

// Shares its code with contents_recursive_error, so code that branches on the code treats both
// alike.
PdfEditError content_nesting_error() {
  return error("nesting-too-deep", "PDF content is recursive or too deeply nested to edit safely.");
}

// The reason is appended as it stands, so it should read well after the colon.
PdfEditError content_decode_error(const std::string& reason) {
  return error("unsupported-content", "Cannot decode PDF content: " + reason);
}

}  // namespace tunsel::pdf
