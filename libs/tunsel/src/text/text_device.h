// The text device: the content interpreter's device that keeps the glyphs of shown strings
// for text extraction, once per string whatever the text rendering mode paints.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/pdf/content_device.h"
#include "tunsel/text.h"

namespace tunsel::text {

// One shown glyph as the device takes it: the glyph space → page transform (1000 units per
// em), its Unicode text (empty: none) and its advance in 1/1000 em (0 or less: unknown).
struct ShownTextGlyph {
  Affine transform;
  std::string_view text;
  double advance = 0;
};

class TextDevice final : public platform::pdf::ContentDevice {
 public:
  // `storage` is emptied and holds the glyphs, so that a caller may hand the capacity of an
  // earlier page's glyphs on to the next page.
  explicit TextDevice(std::vector<TextGlyph> storage = {}) : glyphs_(std::move(storage)) {
    glyphs_.clear();
  }

  platform::pdf::DeviceTraits traits() const override;
  // Modes 0, 1, 3, 4 and 5 hand the string over once, 2 and 6 twice (fill, then stroke);
  // clip-only text never arrives.
  void show_text(const platform::pdf::ShowText& text) override;

  // The device's callback for one delivered string.
  void collect_text_glyph(std::span<const ShownTextGlyph> glyphs);

  const std::vector<TextGlyph>& glyphs() const { return glyphs_; }
  // The glyphs, moved out; the device keeps none.
  std::vector<TextGlyph> take_glyphs() { return std::move(glyphs_); }
  std::uint64_t glyphs_without_unicode() const { return without_unicode_; }

 private:
  struct Signature {
    std::size_t count = 0;
    Affine first;
    Affine last;
    friend bool operator==(const Signature&, const Signature&) = default;
  };
  std::optional<Signature> previous_;
  std::vector<TextGlyph> glyphs_;
  std::vector<ShownTextGlyph> batch_;  // reused between strings
  std::uint64_t without_unicode_ = 0;
};

}  // namespace tunsel::text
