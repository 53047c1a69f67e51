// The PDF graphics state kept by the content interpreter, as its devices read it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/limits.h"
#include "platform/pdf/object.h"
#include "platform/pdf/paint_modes.h"
#include "platform/pdf/text_state.h"

namespace tunsel::platform::pdf {

// A colour space as the content names it: a device space by name, or the colour-space object
// of the resources (an array such as [/Separation ...], or a name resolved through them).
struct ColorSpaceRef {
  enum class Device : std::uint8_t { None, Gray, Rgb, Cmyk, Pattern };
  Device device = Device::Gray;  // None: `object` holds the space
  Object object;                 // the resource's colour-space object when device is None
};

enum class PaintKind : std::uint8_t { Color, TilingPattern, ShadingPattern };

// The ExtGState OPM. With NonZero, an overprinting paint in DeviceCMYK leaves the inks
// beneath its zero components untouched; with Standard every component paints.
enum class OverprintMode : std::uint8_t { Standard = 0, NonZero = 1 };

// The ri operator's and ExtGState RI's intent; an unknown name reads as relative colorimetric.
enum class RenderingIntent : std::uint8_t {
  AbsoluteColorimetric = 0,
  RelativeColorimetric = 1,
  Saturation = 2,
  Perceptual = 3,
};

// Fill or stroke paint: a colour in a space, or a pattern (with the colour of an uncoloured
// tiling pattern in `components`).
struct ColorState {
  ColorSpaceRef space;
  PaintKind kind = PaintKind::Color;
  std::array<float, limits::kMaxPaintComponents> components{};
  std::uint8_t count = 1;  // components in use
  Object pattern;          // the pattern dictionary or stream for pattern paints
  Affine pattern_matrix;   // pattern space → device space, fixed when it is selected
};

struct StrokeState {
  float line_width = 1;
  float miter_limit = 10;
  std::vector<float> dash;
  float dash_phase = 0;
  LineCap line_cap = LineCap::Butt;
  LineJoin line_join = LineJoin::Miter;
};

// A soft mask as the ExtGState's SMask dictionary sets it, with what the `gs` operator fixed:
// the transform and clip bounds in force then (a mask stays where it was set, whatever cm
// does later) and the resources of that place. Immutable once made; shared by the graphics
// states that copy it.
struct ParsedSoftMask {
  SoftMaskKind kind = SoftMaskKind::Luminosity;
  Object group;      // the mask group G: a form XObject stream
  Object resources;  // resources of the place where the mask was set (G's own win)
  // BC in the group's colour space (its /CS; DeviceGray when it names none); without BC the
  // space's initial colour, which is black.
  ColorState backdrop;
  // TR sampled at i / 255 for i = 0..255, each output clamped to 0..1 and scaled to a byte;
  // none for /Identity, no TR or a function that cannot be evaluated.
  std::optional<std::array<std::uint8_t, 256>> transfer;
  Affine ctm;                    // user space → device space at `gs`
  Rect context_box;              // the clip bounds at `gs` (device space)
  std::uint32_t form_depth = 0;  // forms being drawn at `gs`
  // Identifies the mask: the SMask dictionary's canonical identity (and the inherited
  // resources when G has none of its own), the transform and the context box. Two placements
  // of one dictionary under different transforms have different keys.
  std::uint64_t key_lo = 0;
  std::uint64_t key_hi = 0;
};

using SharedSoftMask = std::shared_ptr<const ParsedSoftMask>;

struct GraphicsState {
  Affine ctm;
  ColorState fill;
  ColorState stroke;
  StrokeState stroke_style;
  float flatness = 1;
  RenderingIntent rendering_intent = RenderingIntent::RelativeColorimetric;
  float fill_alpha = 1;    // ca
  float stroke_alpha = 1;  // CA
  BlendMode blend_mode = BlendMode::Normal;
  SharedSoftMask soft_mask;  // null for none
  bool alpha_is_shape = false;
  bool text_knockout = true;
  bool overprint_fill = false;    // op
  bool overprint_stroke = false;  // OP
  OverprintMode overprint_mode = OverprintMode::Standard;
  TextState text;
};

// What a fill or stroke paints with, handed to the device with every drawing call.
struct PaintRecord {
  Affine ctm;
  const ColorState* paint = nullptr;  // valid for the duration of the call
  float alpha = 1;
  SharedSoftMask soft_mask;  // null for none
  BlendMode blend_mode = BlendMode::Normal;
  bool overprint = false;  // OP for strokes, op for fills
  OverprintMode overprint_mode = OverprintMode::Standard;
  bool alpha_is_shape = false;
};

}  // namespace tunsel::platform::pdf
