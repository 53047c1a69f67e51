// The glyph caches of one page recording (shared by the page recorder and nested recorders).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "tunsel/display_list.h"
#include "tunsel/glyph_font.h"
#include "tunsel/recorded_page.h"

namespace tunsel::record {

// A glyph's identity: its font and its index in the font program.
struct GlyphKey {
  FontKey font;
  std::uint32_t glyph_id = 0;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    return FontKeyHash{}(k.font) ^ (static_cast<std::size_t>(k.glyph_id) * 0x9E3779B97F4A7C15ull);
  }
};

struct GlyphCaches {
  // Every font tried once per recording: a null entry records that it has no GlyphFont.
  std::unordered_map<FontKey, std::shared_ptr<const GlyphFont>, FontKeyHash> fonts;
  std::unordered_map<GlyphKey, std::shared_ptr<const GlyphRef>, GlyphKeyHash> refs;
  // Type 3 glyph procedures run so far and the decoded bytes they parsed (a hostile font can
  // show itself in every glyph, or a huge procedure many times).
  std::uint64_t procedures_run = 0;
  std::uint64_t procedure_bytes = 0;
};

}  // namespace tunsel::record
