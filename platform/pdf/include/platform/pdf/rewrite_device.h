// The device of the content rewriters: what one operation shows and clips, for a caller that
// runs content an operation at a time and writes new content from it. Fills, strokes, images
// and shadings are not kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/content_device.h"
#include "platform/pdf/object.h"
#include "platform/pdf/text_state.h"

namespace tunsel::platform::pdf {

struct GlyphRecord {
  TextRenderMode mode = TextRenderMode::Fill;
  bool type3 = false;
  // Outline glyphs: the outline in the user space in force when the glyph was shown (after the
  // text matrix, size, scaling and rise, before the current transformation matrix).
  Path outline;
  // Type 3 glyphs: the glyph procedure stream (none when the font gives none for the code),
  // the glyph matrix from glyph space to that same user space (FontMatrix, then the glyph's
  // text-space transform), the font's FontBBox (all 0 without one) and the font dictionary's
  // object when it is an indirect object.
  std::optional<ObjectId> procedure;
  Affine glyph_matrix;
  Rect font_bbox;
  std::optional<ObjectId> font;
};

// A clip set by the operation, in device space.
struct ClipRecord {
  Path path;
  FillRule fill_rule = FillRule::NonZero;
};

class RewriteDevice final : public ContentDevice {
 public:
  DeviceTraits traits() const override;
  void show_text(const ShowText& text) override;
  void push_clip(const Path& device_path, FillRule fill_rule) override;

  // Forgets the last operation's records.
  void reset();

  std::vector<GlyphRecord> glyphs;
  std::vector<ClipRecord> clips;
  // Runs of glyphs reported, counted even when a run draws nothing.
  std::uint64_t text_runs = 0;
};

}  // namespace tunsel::platform::pdf
