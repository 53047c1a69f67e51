// The object checks of a page, from its display list: image resolution, RGB, Lab and gray
// objects, spot colours, hairlines, white overprint, small rich-black text and text across
// the trim edge. One walk sorts every object into tallies; each tally gives one finding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/display_list.h"
#include "tunsel/page_geometry.h"
#include "tunsel/preflight/finding.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/recorded_page.h"

namespace tunsel::preflight {

// The boxes a group of objects keeps: at most this many, merged where they touch.
inline constexpr std::size_t kMaxGroupBoxes = 20;

struct BoxGroup {
  std::optional<Rect> bbox;  // union of every box added
  std::vector<Rect> boxes;   // at most kMaxGroupBoxes
  std::uint64_t count = 0;
};

struct ColorObjectGroup {
  BoxGroup group;
  std::uint64_t images = 0;
  std::uint64_t glyphs = 0;
};

struct ImageRecord {
  Rect box;
  double ppi_x = 0;
  double ppi_y = 0;
  std::uint32_t width_px = 0;
  std::uint32_t height_px = 0;
  std::optional<ObjectRef> object;  // none for inline images and image masks
};

struct PageObjectTally {
  BoxGroup spots;
  ColorObjectGroup rgb, lab, gray;
  BoxGroup hairlines;
  BoxGroup white_overprint;
  BoxGroup rich_black_text;
  BoxGroup multi_ink_text;
  BoxGroup outside_trim;
  std::vector<ImageRecord> images;  // painting order
  double thinnest_hairline = 0;
  std::uint64_t paint_nothing = 0;
  // Reference boxes: the page, the bleed area, the trim area and the trim grown by the
  // profile's bleed.
  Rect page, bleed, trim, zone;
  double hairline_pt = 0;
  double small_text_pt = 0;
};

// Inside a tiling pattern's cell every object counts with the box of the patterned object,
// and transforms carry the pattern matrix.
struct WalkContext {
  std::optional<Rect> override_box;
  Affine transform;
};

// Adds one object's box: the group's union, and the first held box that the box grown by
// 2 pt overlaps (or that holds its centre) grows to take it; else a new box, or past the cap
// the last box grows.
void merge_nearby_boxes(BoxGroup& group, const Rect& r);

// Adds `items` to the tally, into groups and pattern cells. Pattern cells nest at most as
// deep as recording made them.
void measure_object_boxes(PageObjectTally& tally, std::span<const DisplayItem> items,
                          const ClipTable& clips, const WalkContext& context);

void check_page_objects(const RecordedPage& page, const TrimBleedBoxes& boxes,
                        const Profile& profile, std::uint64_t page_number,
                        std::vector<PreflightFinding>& findings);

}  // namespace tunsel::preflight
