// Page geometry for the PDF writers: one box by a priority list of kinds (`page_box`, lenient:
// four or more items in any corner order, integers at full precision) and the validated
// geometry of a page (`read_page_boxes`, strict: exactly four items, lower-left corner first,
// through single precision). Lengths in points, default user space.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/geometry/geometry.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

enum class PageBoxKind : std::uint8_t { MediaBox, CropBox, BleedBox, TrimBox, ArtBox };

// The dictionary key of a kind ("MediaBox", ...).
std::string_view page_box_key(PageBoxKind kind);

// A page box as x, y, width, height; width and height greater than 0.
using PageBox = Box;

// Boxes as their lower-left and upper-right corners.
struct PageBoxes {
  std::optional<Rect> bleed;  // the page's own BleedBox
  Rect media;                 // inherited MediaBox
  Rect crop;                  // inherited CropBox clipped to the media box, else the media box
  Rect trim;                  // the page's own TrimBox, else the crop box
  double user_unit = 1;       // the page's own UserUnit
  int rotate = 0;             // inherited Rotate, 0, 90, 180 or 270
};

// The first kind of `kinds` the page (or an ancestor) has as an array, with its box. Messages:
// "Failed to read page object: {reason}", "Page object is not a dictionary",
// "{key} does not contain four coordinates", "Invalid {key} x0" (y0, x1, y1),
// "{key} must have non-zero width and height", "Page is missing {keys joined by /}".
std::expected<std::pair<PageBoxKind, PageBox>, std::string> page_box(
    const platform::pdf::EditDocument& doc, platform::pdf::ObjectId page,
    std::span<const PageBoxKind> kinds);

// The checked geometry of a page. Errors: invalid_page_box_error(), or "invalid-page-box"
// "Rotate must be a multiple of 90 degrees." for an integer Rotate off the quarter turns.
EditResult<PageBoxes> read_page_boxes(const platform::pdf::EditDocument& doc,
                                      platform::pdf::ObjectId page);

// The value of `key` on the page or its nearest ancestor (at most limits::kMaxInheritanceNodes
// nodes), references followed; nothing when absent or unreadable.
std::optional<platform::pdf::Object> inherited_page_attribute(
    const platform::pdf::EditDocument& doc, platform::pdf::ObjectId page, std::string_view key);

// An array of exactly four finite numbers (read through single precision), in array order.
std::optional<Rect> rect_from_object(const platform::pdf::EditDocument& doc,
                                     const platform::pdf::Object& object);

// "invalid-page-box" "Page boxes must be finite rectangles, with TrimBox inside MediaBox."
PdfEditError invalid_page_box_error();

}  // namespace tunsel::pdf
