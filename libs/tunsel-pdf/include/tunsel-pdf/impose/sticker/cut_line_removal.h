// Die lines taken out of the printed artwork and placed on the cut sheet: the content of a page
// rewritten so that chosen paths no longer paint, and the same paths read again and mapped onto
// the place of the sticker on the sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/impose/sticker/stroked_paths.h"

namespace tunsel::pdf::impose {

struct StrippedContent {
  std::string content;
  platform::pdf::Object resources;
};

// Rewrites a page's content (its streams joined and decoded) so that the selected paths no
// longer paint, and every form on the way to a selected path as a new form object of `doc`.
// `resources` is the caller's copy of the page's inherited Resources and comes back updated.
std::expected<StrippedContent, std::string> strip_cut_lines_from_page(
    platform::pdf::EditDocument& doc, std::string_view content,
    const platform::pdf::Object& resources, std::uint32_t page,
    std::span<const std::string> selected_ids);

// Where the paths of a source page go on the sheet: the origin subtracted from every point,
// then x' = x · scale_x + offset_x, y' = y · scale_y + offset_y.
struct CutLinePlacement {
  Point origin;
  double offset_x = 0;
  double offset_y = 0;
  double scale_x = 1;
  double scale_y = 1;
  double box_width = 0;
  double box_height = 0;
  double cell_width = 0;
  double cell_height = 0;
};

struct CutLinePath {
  std::vector<PathSegment> segments;  // mapped by the placement
  std::string id;
  std::uint32_t page = 0;
  double cell_width = 0;
  double cell_height = 0;
};

// The selected paths of page `page_number` (0 reads page 1) of the source, in walk order, mapped
// onto the sheet; an empty selection reads nothing.
std::expected<std::vector<CutLinePath>, std::string> read_cut_line_page(
    std::span<const std::uint8_t> bytes, std::span<const std::string> selected_ids,
    std::uint32_t page_number, const CutLinePlacement& placement);

}  // namespace tunsel::pdf::impose
