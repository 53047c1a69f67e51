// Opened PDF documents and the geometry of their pages.
//
// Page space: points × UserUnit, origin at the top-left corner of the page's visible box
// (MediaBox ∩ CropBox), x to the right, y downward, after the page's rotation.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pdf/document.h"
#include "tunsel/core_error.h"
#include "platform/geometry/geometry.h"

namespace tunsel {

// An opened PDF file: a shared handle to the parsed document. Used by one thread at a time
// (recording); copies share the same document.
struct SourceDocument {
  platform::pdf::Document document;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the whole file, kept alive

  std::size_t page_count() const { return document.page_count(); }
};

// Parses the whole file. Fails with CoreError::Load: "Invalid" for what the reader cannot
// parse, "Decryption(<reason>)" for an encrypted file it cannot read (a file that opens with
// the empty user password is read normally).
std::expected<SourceDocument, CoreError> open_document(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes);

// The A4 size used when a page has no usable MediaBox or no visible area, in points.
inline constexpr double kA4WidthPt = 595.275590551181;
inline constexpr double kA4HeightPt = 841.8897637795275;

struct PageGeometry {
  double width_pt = 0;   // visible box × UserUnit, after rotation
  double height_pt = 0;
  Affine page_transform;  // PDF user space → page space
};

PageGeometry page_geometry(const platform::pdf::PageEntry& page);
// The page size of page `index` (0-based), or none when out of range.
std::optional<PageGeometry> page_geometry_at(const SourceDocument& document, std::size_t index);

// x, y of the top-left corner, width and height, in page space.
struct PageRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PageRect&, const PageRect&) = default;
};

struct TrimBleedBoxes {
  std::optional<PageRect> trim;   // the page's own TrimBox clipped to its MediaBox; none
  std::optional<PageRect> bleed;  // when absent, malformed or empty after clipping
  PageRect page;                  // 0, 0, width_pt, height_pt
};

// None when index ≥ page count.
std::optional<TrimBleedBoxes> read_trim_and_bleed_boxes(const SourceDocument& document,
                                                        std::size_t index);

}  // namespace tunsel
