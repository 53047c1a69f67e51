// Read-only walks over a recorded display list: the knockout disjointness test, object counts
// and the warning display list that the preview's overprint overlays render. None of them changes
// the list it reads, and all may run on any thread beside other readers of the same list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tunsel/display_list.h"
#include "tunsel/recorded_page.h"

namespace tunsel {

// True when compositing `children` as a knockout group gives the same result as compositing
// them as a plain list: no child's box is infinite or NaN, and every two children whose boxes
// overlap (touching edges do not) are both simple (Normal blend; alpha-is-shape set when they
// are translucent or masked), both of an allowed paint (ink colour, shading, stencil not
// painted with a tiling pattern, image with alpha-is-shape or without alpha of its own), and
// either both knock out, or both overprint the same colorants in the same order. Sorts child
// indices by left edge and sweeps once; gives up with false (keep the group, always correct)
// past limits::kMaxKnockoutPairTests pair tests.
bool knockout_children_disjoint(std::span<const DisplayItem> children);

// How many objects of each kind a page holds. Items inside groups are counted (the group item
// itself counts once under transparency_groups and under the attribute counters); items inside
// tiling pattern cells and soft masks are not.
struct ObjectCounts {
  std::uint64_t fills = 0;    // ink-colour items whose shape is not a stroke
  std::uint64_t strokes = 0;  // ink-colour items whose shape is a stroke
  std::uint64_t images = 0;
  std::uint64_t image_pixels = 0;  // sum of width × height of the image items
  std::uint64_t stencil_masks = 0;
  std::uint64_t shadings = 0;
  std::uint64_t tiling_patterns = 0;
  std::uint64_t clips = 0;            // entries of the page's clip table
  std::uint64_t with_opacity = 0;     // opacity below 1
  std::uint64_t with_overprint = 0;   // knockout flag unset
  std::uint64_t with_blend_mode = 0;  // blend mode other than Normal
  std::uint64_t with_soft_mask = 0;
  std::uint64_t transparency_groups = 0;
  friend bool operator==(const ObjectCounts&, const ObjectCounts&) = default;
};

// Adds the counts of `items` (groups walked with an explicit stack) to `counts`.
void count_page_objects(std::span<const DisplayItem> items, ObjectCounts& counts);
ObjectCounts object_counts(const RecordedPage& page);

// Planes of the warning display list.
inline constexpr std::size_t kWarningOverprintPlane = 0;       // overprinting objects
inline constexpr std::size_t kWarningWhiteOverprintPlane = 1;  // ... that carry no ink
inline constexpr std::size_t kWarningPlaneCount = 2;

// Appends the warning items of `items` to `out`: overprinting items become marks (plane 0,
// and plane 1 too when they carry no positive ink), plain knockout items become erasers of
// both planes, groups are dissolved with their opacity folded into `opacity_multiplier`.
void collect_warning_items(std::span<const DisplayItem> items, float opacity_multiplier,
                           std::vector<DisplayItem>& out);

// The warning display list of a page: two planes, the page's clip table copied (the entries
// share their paths).
DisplayList build_warning_display_list(const DisplayList& list);

}  // namespace tunsel
