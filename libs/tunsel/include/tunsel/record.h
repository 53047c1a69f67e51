// Recording a page: the page content and its annotation appearances, run through the content
// interpreter into a display list over the page's colorant table.
#pragma once

#include <cstdint>
#include <expected>

#include "tunsel/core_error.h"
#include "tunsel/ink/icc_profile.h"
#include "tunsel/recorded_page.h"
#include "tunsel/source_document.h"

namespace tunsel {

struct RecordOptions {
  SharedIccProfile cmyk_profile;  // output CMYK profile; none: the simple formula
  SharedIccProfile rgb_profile;   // assumed for RGB without an embedded profile; none: sRGB
  // 0 no annotations; 1 printing annotations only; any other value every annotation that is
  // not hidden.
  std::uint8_t annotation_mode = 1;
  std::uint8_t black_point_compensation = 0;
  std::uint8_t convert_spots = 0;
};

// How the transparency groups of a page's own content closed (groups inside soft-mask
// content and pattern cells are not counted). Every closed group counts once.
struct GroupOutcomes {
  std::uint64_t kept = 0;             // became a group item
  std::uint64_t dissolved = 0;        // changed nothing: its children joined the parent list
  std::uint64_t passed_to_child = 0;  // its one child took its opacity, soft mask and blend mode
  std::uint64_t discarded = 0;        // empty, fully transparent, or no child with a finite box
  friend bool operator==(const GroupOutcomes&, const GroupOutcomes&) = default;
};

// Records page `index` (0-based). Fails only with CoreError::PageMissing; whatever the
// content cannot give becomes a warning of the result or is skipped.
std::expected<RecordedPage, CoreError> record_page(const SourceDocument& document,
                                                   std::size_t index, const RecordOptions& options);

// As record_page; with `collect_text` the text bounds per font are kept in the result.
std::expected<RecordedPage, CoreError> record_page_content(const SourceDocument& document,
                                                           std::size_t index,
                                                           const RecordOptions& options,
                                                           bool collect_text);
// As above, also telling how the page's groups closed.
std::expected<RecordedPage, CoreError> record_page_content(const SourceDocument& document,
                                                           std::size_t index,
                                                           const RecordOptions& options,
                                                           bool collect_text,
                                                           GroupOutcomes& outcomes);

// Visibility verdict of an optional content group dictionary that may carry our annotation
// appearance marker: 0 hidden, 1 visible, 2 not a marked group.
std::uint8_t read_annotation_marker(const platform::pdf::Object& group,
                                    std::uint8_t annotation_mode);

}  // namespace tunsel
