// Content operations back to the bytes of a content stream: every operand in its written form
// followed by one space, then the operator; one operation a line, no line feed after the last.
// Integers are decimal; a real is platform/text's PDF real, the shortest fixed-point text that
// reads back as the same single-precision value (0.1, 2, 0.0000001, -0; never an exponent); a
// name escapes "#", the delimiters, white space and bytes outside "!".."~" as "#xx"; a string
// keeps its literal or hexadecimal form. The output is uncompressed.
#pragma once

#include <concepts>
#include <span>
#include <string>

#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/content_operation_list.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// The content bytes, or "write-failed" when an operand has no content form: a real that is
// not finite, a stream (an inline image is written by whoever turns it into an image object),
// or arrays and dictionaries nested past limits::kMaxOperandNesting.
EditResult<std::string> encode_content_operations(std::span<const ContentOperation> operations);
// The same for the compact list, byte for byte what its operations in the object model give.
EditResult<std::string> encode_operation_list(const ContentOperationList& operations);
// The list under the common name (a template, so that `{}` still means no operations).
template <std::same_as<ContentOperationList> List>
EditResult<std::string> encode_content_operations(const List& operations) {
  return encode_operation_list(operations);
}

// Appends the written form of one object to `out` (same failures; `out` may then hold part
// of the object).
EditResult<void> append_content_object(std::string& out, const ContentObject& object);

}  // namespace tunsel::pdf
