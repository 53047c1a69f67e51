// The glyph references that the recordings of one document share.
//
// A page recording asks a font for each glyph's outline once (GlyphCaches); the pages of a
// document mostly show the same glyphs of the same fonts, and outlining a glyph goes through
// the reader's font engine under a lock all threads share. So a recording that meets a glyph
// it has not seen yet looks here first, and leaves what it outlined here for the next pages.
// Font keys name fonts within one document only: one store serves one document (and the
// copies and reopenings of the same bytes). Any thread may use it. What it keeps is counted
// in bytes (outlines, font programs, and a fixed share per entry); past `budget` it keeps
// nothing more, and recordings outline for themselves as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "glyph_caches.h"
#include "tunsel/limits.h"

namespace tunsel::record {

class SharedGlyphRefs {
 public:
  explicit SharedGlyphRefs(std::uint64_t budget = limits::kMaxSharedGlyphBytes) : left_(budget) {}

  // The reference kept for `key`; null when there is none.
  std::shared_ptr<const GlyphRef> find(const GlyphKey& key) const;
  // Keeps `ref` for `key` unless one is kept already or the store is full; returns the one
  // kept for `key` (the earlier one when there was one), or `ref` itself when it does not
  // fit.
  std::shared_ptr<const GlyphRef> keep(const GlyphKey& key, std::shared_ptr<const GlyphRef> ref);

  // The glyph font kept for `key` (it may be null: the font has none); none when not kept.
  std::optional<std::shared_ptr<const GlyphFont>> find_font(const FontKey& key) const;
  // As `keep`, for the glyph font of a font (null included).
  std::shared_ptr<const GlyphFont> keep_font(const FontKey& key,
                                             std::shared_ptr<const GlyphFont> font);

  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t left_;
  std::unordered_map<GlyphKey, std::shared_ptr<const GlyphRef>, GlyphKeyHash> refs_;
  std::unordered_map<FontKey, std::shared_ptr<const GlyphFont>, FontKeyHash> fonts_;
};

}  // namespace tunsel::record
