// Objects under a point: what a recorded page paints at a small square around a page point,
// topmost first, with each object's kind, box, inks there, overprint, transparency, stroke
// width, image resolution and group flags. Hits are decided by the rasteriser's own coverage,
// so an object is found exactly where renders paint it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/blend.h"
#include "tunsel/colorant.h"
#include "tunsel/display_list.h"
#include "tunsel/recorded_page.h"

namespace tunsel {

// The radius the viewer inspects with, in points.
inline constexpr double kDefaultInspectRadius = 0.25;
// Radii below this are raised to it.
inline constexpr double kMinInspectRadius = 0.01;

enum class ObjectKind : std::uint8_t {
  Fill = 0,       // an ink-colour item that is neither a stroke nor a glyph
  Glyph = 1,      // an ink-colour item filled with a glyph outline
  Stroke = 2,     // an ink-colour item painted as a stroke
  Image = 3,      // an image
  ImageMask = 4,  // a stencil mask painted with a colour
  Shading = 5,
  Pattern = 6,  // a tiling pattern
  Group = 7,    // a transparency group
};

// "fill", "glyph", "stroke", "image", "image-mask", "shading", "pattern", "group".
std::string_view object_kind_text(ObjectKind kind);

enum class ImageAlphaKind : std::uint8_t { None, SoftMask, Mask };

struct InspectImage {
  std::uint32_t width = 0;  // samples
  std::uint32_t height = 0;
  double ppi_x = 0;  // 72 / the page length of one sample step along the image's x axis
  double ppi_y = 0;
  std::optional<ObjectRef> object;  // the image XObject; none for inline images and masks
  ImageAlphaKind alpha = ImageAlphaKind::None;
};

struct InspectGroup {
  bool isolated = false;
  bool knockout = false;
};

struct InspectInk {
  ColorantIndex colorant = 0;
  float value = 0;  // 0..1
};

struct InspectObject {
  ObjectKind kind = ObjectKind::Fill;
  std::uint64_t depth = 0;  // 0 on the page's own list, one more inside each group
  Box bbox;                 // page points, cut to the page and to every clip around the item
  std::vector<InspectInk> inks;
  bool overprint = false;
  bool white_overprint = false;  // overprints and carries no ink at all: it will not print
  float opacity = 1;
  BlendMode blend_mode = BlendMode::Normal;
  std::optional<SoftMaskKind> soft_mask;
  std::optional<double> stroke_width;  // points on the page, for every stroke
  std::optional<InspectImage> image;   // images and image masks
  std::optional<InspectGroup> group;   // transparency groups
};

// The objects whose painted area meets the square [x − r, x + r] × [y − r, y + r] (page
// points from the top-left corner; r raised to kMinInspectRadius), topmost first, a group
// before its children and only when one of them is hit. An unusable point (not finite,
// negative, beyond the page) or radius (not finite) gives an empty list; never fails.
std::vector<InspectObject> inspect_point_objects(const RecordedPage& page, double x, double y,
                                                 double radius);

// inspect_point_objects with kDefaultInspectRadius.
std::vector<InspectObject> inspect_at_point(const RecordedPage& page, double x, double y);

}  // namespace tunsel
