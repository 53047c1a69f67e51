// The display list of a recorded page: painted items in painting order and the clip table.
//
// Everything here is immutable once the recording that built it has finished; payloads are
// shared by atomic reference count (std::shared_ptr<const T>), so render workers read and
// release them without locks. Coordinates are page space (tunsel/geometry.h) unless a field
// says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel/blend.h"
#include "tunsel/colorant.h"
#include "tunsel/font_key.h"
#include "tunsel/small_vector.h"

namespace tunsel {

struct DisplayItem;
struct ImagePaint;
struct StencilPaint;
struct ShadingPaint;  // tunsel/shading_paint.h
struct TilingPaint;
struct GroupPaint;
struct SoftMask;
struct GlyphFont;  // the parsed font program of a glyph (glyph font loading)

// Colour family of an item's source colour space.
enum class ColorFamily : std::uint8_t { Cmyk = 0, Gray = 1, Rgb = 2, Lab = 3, Spot = 4, Other = 5 };

struct ClipEntry {
  std::optional<std::uint32_t> parent;  // the clip current when this one was set
  SharedPath path;                      // device space
  Rect bbox;                            // path box ∩ parent box; never reversed
  FillRule fill_rule = FillRule::NonZero;
};

using ClipTable = std::vector<ClipEntry>;

struct DisplayList {
  std::vector<DisplayItem> items;  // painting order
  ClipTable clips;
};

// What an item paints. The numbers are those of the value's alternatives, an ink vector
// counting twice (its every-colorant form is a kind of its own); counters index by them.
enum class PaintKind : std::uint8_t {
  InkColor = 0,      // InkVector pairs
  AllColorants = 1,  // InkVector of the every-colorant form
  Image = 2,
  Stencil = 3,
  Shading = 4,
  Tiling = 5,
  Group = 6,
};

class ItemPaint {
 public:
  using Value =
      std::variant<InkVector, std::shared_ptr<const ImagePaint>,
                   std::shared_ptr<const StencilPaint>, std::shared_ptr<const ShadingPaint>,
                   std::shared_ptr<const TilingPaint>, std::shared_ptr<const GroupPaint>>;

  ItemPaint() = default;
  ItemPaint(InkVector inks) : value(std::move(inks)) {}
  ItemPaint(std::shared_ptr<const ImagePaint> p) : value(std::move(p)) {}
  ItemPaint(std::shared_ptr<const StencilPaint> p) : value(std::move(p)) {}
  ItemPaint(std::shared_ptr<const ShadingPaint> p) : value(std::move(p)) {}
  ItemPaint(std::shared_ptr<const TilingPaint> p) : value(std::move(p)) {}
  ItemPaint(std::shared_ptr<const GroupPaint> p) : value(std::move(p)) {}

  PaintKind kind() const {
    if (auto* inks = std::get_if<InkVector>(&value)) {
      return inks->is_every_colorant() ? PaintKind::AllColorants : PaintKind::InkColor;
    }
    return static_cast<PaintKind>(value.index() + 1);
  }
  const InkVector* inks() const { return std::get_if<InkVector>(&value); }
  const ImagePaint* image() const { return get<ImagePaint>(); }
  const StencilPaint* stencil() const { return get<StencilPaint>(); }
  const ShadingPaint* shading() const { return get<ShadingPaint>(); }
  const TilingPaint* tiling() const { return get<TilingPaint>(); }
  const GroupPaint* group() const { return get<GroupPaint>(); }

  Value value;

 private:
  template <typename T>
  const T* get() const {
    auto* p = std::get_if<std::shared_ptr<const T>>(&value);
    return p ? p->get() : nullptr;
  }
};

// The glyph reference of a fill shape: a glyph whose coverage the renderer takes from the
// glyph outline cache. Shared by every item of the same glyph in one recording.
struct GlyphRef {
  SharedPath outline;                     // glyph space, 1000 units per em; also the item's path
  std::shared_ptr<const GlyphFont> font;  // null: the renderer always uses `outline`
  std::uint32_t glyph_id = 0;             // index in the font program
  // The font the glyph was shown with, also when it has no GlyphFont (a font that embeds no
  // program): the key of the page's text bounds and of the preflight's font table.
  FontKey font_key;
  // The tight bounds of `outline` (none: it has no point), measured once when the reference
  // is made, for every item that shows the glyph; `outline_measured` is false for a
  // reference whose outline is measured where it is used.
  std::optional<Rect> outline_bounds;
  bool outline_measured = false;
};

struct StrokeStyle {
  double width = 1;  // user space
  double miter_limit = 10;
  SmallVector<double, 4> dash;
  double dash_offset = 0;
  LineJoin join = LineJoin::Miter;
  LineCap start_cap = LineCap::Butt;
  LineCap end_cap = LineCap::Butt;
};

struct EmptyShape {};

struct FillShape {
  SharedPath path;   // user space
  Affine transform;  // path space → device space
  FillRule fill_rule = FillRule::NonZero;
  std::shared_ptr<const GlyphRef> glyph;  // set: the item is a glyph
};

struct StrokeShape {
  Affine transform;
  SharedPath path;  // user space
  StrokeStyle stroke;
};

// Image space: one unit per sample, u to the right, v downward from the top-left sample.
struct ImageRectShape {
  Affine transform;         // image space → device space
  std::uint32_t width = 0;  // samples
  std::uint32_t height = 0;
};

using ItemShape = std::variant<EmptyShape, FillShape, StrokeShape, ImageRectShape>;

struct DisplayItem {
  std::optional<std::uint32_t> clip;  // index into the clip table; none = unclipped
  ItemPaint paint;
  ItemShape shape;
  Rect bbox;  // device space
  std::shared_ptr<const SoftMask> soft_mask;
  float opacity = 1;     // 0..1
  bool knockout = true;  // replaces the backdrop in every colorant
  bool alpha_is_shape = false;
  ColorFamily color_family = ColorFamily::Other;
  BlendMode blend_mode = BlendMode::Normal;
};

// PaintKind::Group: the children of a transparency group, by value, in painting order.
struct GroupPaint {
  std::vector<DisplayItem> items;
  bool isolated = false;
  bool knockout = false;
};

// Ink samples of an image: f bytes per pixel, f the set's bytes_per_pixel(); byte k of a pixel
// is the amount of the set's k-th colorant (0 none, 255 full).
struct ImageInks {
  ColorantSet set;
  std::vector<std::uint8_t> bytes;
};

struct ImageAlpha {
  std::vector<std::uint8_t> bytes;  // 8-bit, width × height, row by row
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ObjectRef {
  std::uint32_t number = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// PaintKind::Image: a raster image converted to ink samples, rows from the top.
struct ImagePaint {
  ImageInks inks;
  std::optional<ImageAlpha> alpha;  // the image's own soft mask on its own grid
  std::optional<ObjectRef> source;  // the image XObject; none for inline images
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool has_own_soft_mask = false;
};

struct StencilMask {
  std::vector<std::uint8_t> bytes;  // one coverage byte per sample: 0 nothing, 255 full
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// PaintKind::Stencil: mask samples and the paint drawn through them.
struct StencilPaint {
  std::shared_ptr<const StencilMask> mask;
  ItemPaint paint;
};

// PaintKind::Tiling: one pattern cell recorded in pattern space, replayed at every cell position.
struct TilingPaint {
  DisplayList cell;
  Rect bbox;      // pattern space
  Affine matrix;  // pattern space → page space
  double x_step = 0;
  double y_step = 0;
};

struct SoftMask {
  DisplayList list;                                       // the mask group, in page space
  std::optional<std::array<std::uint8_t, 256>> transfer;  // 0..255 → 0..255
  float backdrop = 0;                                     // amount on the mask's single plane
  SoftMaskKind kind = SoftMaskKind::Luminosity;
};

}  // namespace tunsel
