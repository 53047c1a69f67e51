// Reading back what the PDF fixes wrote: the content of a page and of the objects it names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"

namespace tunsel::pdf::testing {

// A file of one 200 x 200 page drawing `content` (object 4) with the given resources entries
// and further page entries.
std::vector<std::uint8_t> one_page(const std::string& content, const std::string& resources = "",
                                   const std::string& page_entries = "");

// The output opened again; fails the test when it does not open.
platform::pdf::EditDocument reopen(const std::vector<std::uint8_t>& bytes);

// The decoded content of page `page` (from 1), its streams joined.
std::string page_content(const platform::pdf::EditDocument& doc, std::size_t page);

// The decoded bytes of a stream object.
std::string stream_text(const platform::pdf::Object& stream);

// The page's resources dictionary (inherited ones included), as the reader sees it.
platform::pdf::Object page_resources(const platform::pdf::EditDocument& doc, std::size_t page);

// Occurrences of `needle` in `haystack`.
std::size_t count_of(std::string_view haystack, std::string_view needle);

}  // namespace tunsel::pdf::testing
