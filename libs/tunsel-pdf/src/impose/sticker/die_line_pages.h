// The reading of one source page that the die-line finder and the length share: its box, its
// content as operations, its inherited resources, and the walk of its stroked paths.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/impose/sticker/stroked_paths.h"

namespace tunsel::pdf::impose {

// A form's content: its data through its filters, the stored data when the filters fail,
// nothing when either passes the caps (a stream too large to decode is not read raw instead).
std::optional<std::string> form_content(const platform::pdf::Object& stream, DecodeBudget& budget);

// Page `number` (from 1) with its box chosen by `kinds`, walked with the box's lower-left corner
// as origin, every path handed to `sink`; the box chosen. Errors: those of page_box, "Failed to
// decode PDF page {n}: …", "Failed to read PDF page {n}: …", "PDF page {n} is not a
// dictionary", the walk's budget.
std::expected<PageBox, std::string> read_die_line_page(DieLineWalk& walk,
                                                       platform::pdf::ObjectId id,
                                                       std::uint32_t number,
                                                       std::span<const PageBoxKind> kinds,
                                                       const PathSink& sink);

// The content of a page object, its streams joined and decoded within the walk's caps.
std::expected<std::string, std::string> page_content_bytes(DieLineWalk& walk,
                                                           const platform::pdf::Object& page);

// The source loader of the die-line readers: pages turned upright and at unit scale, their
// boxes where they were.
std::expected<platform::pdf::EditDocument, std::string> open_die_line_source(
    std::span<const std::uint8_t> bytes);

}  // namespace tunsel::pdf::impose
