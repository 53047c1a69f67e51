// Where a source page goes into its form: the placed region (the artwork of a slot), the frame
// the imported form covers, and the trim inside the placed region. Pages are upright already
// (normalize.h), so Rotate and UserUnit play no part. Lengths are points of the page's default
// user space.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/job.h"

namespace tunsel::pdf::impose {

// Five kinds in order of preference: BleedBox first for BLEED_INCLUDED, TrimBox first
// otherwise.
std::array<PageBoxKind, 5> box_preference(BleedType bleed_type);

struct SourcePageGeometry {
  std::optional<Rect> trim;  // from the placed region's corner
  PageBox placed;            // in frame space
  double frame_width = 0;
  double frame_height = 0;
  Affine transform{1, 0, 0, 1, 0, 0};  // page space to frame space
};

// The first kind of `kinds` whose box is finite and lies inside `reference` grown by 1 pt;
// else the first box found at all. Errors: "Source page is missing page geometry boxes".
std::expected<std::pair<PageBoxKind, PageBox>, std::string> choose_geometry_box(
    const platform::pdf::EditDocument& doc, platform::pdf::ObjectId page,
    std::span<const PageBoxKind> kinds, const PageBox& reference);

// On one axis the extent's centre is more than 3 pt off the box's and the extent passes one
// of the box's edges by more than 1 pt.
bool box_distrusted(const PageBox& chosen, const PageBox& extent);

// Errors: the messages of page_box, "Source page is missing page geometry boxes", "Failed to
// read source page: {}", "Source page is not a dictionary", and "Source page box is out of
// range" for a page whose boxes are not all finite.
std::expected<SourcePageGeometry, std::string> source_page_geometry(
    const platform::pdf::EditDocument& doc, platform::pdf::ObjectId page, const ImpositionJob& job,
    std::span<const PageBoxKind> kinds);

}  // namespace tunsel::pdf::impose
