// Source pages made upright and at unit scale before they are placed elsewhere.
//
// Every page with a Rotate, a UserUnit or a reference box (MediaBox, else CropBox) away from
// the origin gets one leading "cm" that bakes these into its content (a new content stream,
// not wrapped in q/Q: the page's content gathered, tokenized, and encoded again behind the
// "cm"), its page boxes transformed to match, Rotate 0 and UserUnit 1. The
// callers can then treat each page as an unrotated box x 0, y 0, width, height in points.
// Other entries (Resources, Annots, Group ...) stay as they were; the old content streams stay
// in the document unreferenced by the page.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"

namespace tunsel::pdf {

// Where a normalised page's box ends up: at the origin (for the writers that place pages), or
// where the rotation and the unit scale alone take it (for the die-line readers, whose ids
// count the page's own operations: a page merely off the origin gets no "cm").
enum class BoxOrigin : std::uint8_t { MovedToZero, Kept };

// The parsed document with its pages normalised, or a message: "Failed to parse PDF: {reason}",
// "PDF page rotation must be a multiple of 90 degrees", "Invalid PDF UserUnit", the messages
// of page_box, those of gathering the content (page_contents.h: "PDF contents are recursive.",
// "Cannot decode PDF content: {reason}" ...), "Cannot parse the complete PDF content stream
// safely.", the encoder's, and the library's own messages.
std::expected<platform::pdf::EditDocument, std::string> normalize_source_pages(
    std::span<const std::uint8_t> bytes, BoxOrigin origin = BoxOrigin::MovedToZero);

// Which of the document's `count` pages a caller uses, one flag per page in page order (a
// shorter list leaves the pages past its end unused), or the caller's message.
using PageUse = std::function<std::expected<std::vector<bool>, std::string>(std::size_t count)>;

// As above, but only the pages that `used` names are checked and normalised: a page the caller
// never places cannot fail the document. Also the message of `used`.
std::expected<platform::pdf::EditDocument, std::string> normalize_source_pages(
    std::span<const std::uint8_t> bytes, BoxOrigin origin, const PageUse& used);

}  // namespace tunsel::pdf
