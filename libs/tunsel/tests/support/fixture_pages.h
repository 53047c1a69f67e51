// Recording and rendering the small PDF fixtures of the image, shading and pattern tests.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel::testing {

// fixtures/<dir>/<name> opened; open_document's error when it does not open.
std::expected<SourceDocument, CoreError> open_fixture_document(const std::string& dir,
                                                               const std::string& name);

// Page `index` (0-based) of fixtures/<dir>/<name>, recorded with `options`.
RecordedPage record_fixture_page(const std::string& dir, const std::string& name,
                                 std::size_t index = 0, const RecordOptions& options = {});

// The page's planes at `dpi` (one vector per colorant, width × height bytes).
std::vector<std::vector<std::uint8_t>> render_recorded(const RecordedPage& page, double dpi = 72);

// The single leaf item of a page, looking through groups that hold one item; null otherwise.
const DisplayItem* only_leaf(const RecordedPage& page);

}  // namespace tunsel::testing
