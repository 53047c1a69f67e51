/*
 * Two maps, one of glyph references and one of glyph fonts, draw on a single byte balance, and one
 * mutex guards all of it. Looking up and keeping lock separately, so two threads can both miss and
 * build the same thing; the keeping side therefore looks again under its lock and hands back
 * whichever was stored first. Nothing is ever removed, so the balance only falls.
 */
#include "shared_glyph_refs.h"

#include <utility>

namespace tunsel::record {
namespace {

// What an entry holds on to, roughly: its nodes and objects, and the outline's arrays.
constexpr std::uint64_t kEntryBytes = 256;

std::uint64_t ref_bytes(const GlyphRef& ref) {
  std::uint64_t bytes = kEntryBytes;
  if (ref.outline) {
    bytes +=
        ref.outline->verbs.size() * sizeof(PathVerb) + ref.outline->points.size() * sizeof(Point);
  }
  return bytes;
}

std::uint64_t font_bytes(const GlyphFont* font) {
  return kEntryBytes + (font != nullptr && font->data ? font->data->size() : 0);
}

}  // namespace

std::shared_ptr<const GlyphRef> SharedGlyphRefs::find(const GlyphKey& key) const {
  std::lock_guard lock(mutex_);
  const auto it = refs_.find(key);
  return it != refs_.end() ? it->second : nullptr;
}

std::shared_ptr<const GlyphRef> SharedGlyphRefs::keep(const GlyphKey& key,
                                                      std::shared_ptr<const GlyphRef> ref) {
  std::lock_guard lock(mutex_);
  if (const auto it = refs_.find(key); it != refs_.end()) return it->second;
  // The size is taken before `ref` is moved into the map; a null reference costs the fixed share.
  const std::uint64_t bytes = ref ? ref_bytes(*ref) : kEntryBytes;
  // A refusal leaves the balance alone: with 1000 bytes left, an entry of 1200 is turned away and
  // a later one of 300 is still kept.
  if (bytes > left_) return ref;
  left_ -= bytes;
  return refs_.emplace(key, std::move(ref)).first->second;
}

std::optional<std::shared_ptr<const GlyphFont>> SharedGlyphRefs::find_font(
    const FontKey& key) const {
  std::lock_guard lock(mutex_);
  const auto it = fonts_.find(key);
  if (it == fonts_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<const GlyphFont> SharedGlyphRefs::keep_font(const FontKey& key,
                                                            std::shared_ptr<const GlyphFont> font) {
  std::lock_guard lock(mutex_);
  if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const std::uint64_t bytes = font_bytes(font.get());
  if (bytes > left_) return font;
  left_ -= bytes;
  return fonts_.emplace(key, std::move(font)).first->second;
}

std::size_t SharedGlyphRefs::size() const {
  std::lock_guard lock(mutex_);
  return refs_.size();
}

}  // namespace tunsel::record
