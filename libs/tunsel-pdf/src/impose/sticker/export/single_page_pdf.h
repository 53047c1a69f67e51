// The end of every sticker sheet writer: the content stream, the one page of the sheet frame,
// the page tree under the reserved number 1, the catalog, compression and the save.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "impose/sticker/export/sheet_frame.h"
#include "platform/pdf/edit_document.h"

namespace tunsel::pdf::impose::detail {

// Objects in the order content, page, catalog (the page tree is number 1). `fill_catalog`, when
// given, adds entries to the catalog before it is stored. Streams without a filter are
// compressed when that saves more than 19 bytes. Errors: the library's message.
std::expected<std::vector<std::uint8_t>, std::string> write_single_page_document(
    platform::pdf::EditDocument& doc, const SheetFrame& frame, std::string_view content,
    const platform::pdf::Object& resources,
    const std::function<void(platform::pdf::Object&)>& fill_catalog);

}  // namespace tunsel::pdf::impose::detail
