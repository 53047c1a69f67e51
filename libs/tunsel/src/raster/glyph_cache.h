// The glyph outline cache: hinted glyph outlines at the sizes they are drawn at.
//
// A glyph item carries its plain glyph-space outline; when its font has a GlyphFont and the
// item's transform keeps it upright, mirrored or turned by quarter turns (and, for TrueType
// outlines, scales both axes alike), the cache hands out the outline that FreeType hints at
// the glyph's size in device pixels, with the transform R that places it. One cache belongs
// to one owner (the binning of one render, or one TileRenderer) and one thread; its own
// tables are not locked. A glyph it has not seen is taken from the outlines its font keeps
// for every renderer (glyph/hinted_outlines.h) before it is drawn. Tables are emptied whole
// at their limits (limits.h), so memory stays bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "tunsel/display_list.h"
#include "tunsel/glyph_font.h"

namespace tunsel {

struct GlyphPlacement {
  SharedPath outline;  // pixel units at the key's sizes, y up, origin at the glyph origin
  Affine transform;    // R: outline → device pixels
};

class GlyphOutlineCache {
 public:
  GlyphOutlineCache();
  ~GlyphOutlineCache();
  GlyphOutlineCache(const GlyphOutlineCache&) = delete;
  GlyphOutlineCache& operator=(const GlyphOutlineCache&) = delete;

  // The hinted outline of `glyph` under M (glyph space, 1000 units per em → device pixels);
  // `snap` (aliased coverage) puts the glyph origin on a whole pixel. None when the glyph has
  // no GlyphFont, M is not finite, skewed, freely rotated or (TrueType) scales unevenly, the
  // size does not fit an f32, or FreeType cannot hint or draw the glyph; the caller then
  // fills the item's own outline under M.
  std::optional<GlyphPlacement> lookup(const GlyphRef& glyph, const Affine& m, bool snap);

  // Forgets every face and outline, as a new cache: font keys name fonts within one
  // document only, so a cache that passes to another document's render starts empty.
  void clear();

  std::size_t instance_count() const { return instances_.size(); }
  std::size_t outline_count() const { return outlines_.size(); }
  // Outlines drawn by FreeType so far (misses that reached the drawing).
  std::uint64_t outlines_drawn() const { return drawn_; }

  struct InstanceKey {
    FontKey font;
    std::uint32_t x_bits = 0;  // f32 bit patterns of the pixel sizes per em
    std::uint32_t y_bits = 0;
    bool snap = false;
    friend bool operator==(const InstanceKey&, const InstanceKey&) = default;
  };
  struct OutlineKey {
    InstanceKey instance;
    std::uint32_t glyph_id = 0;
    friend bool operator==(const OutlineKey&, const OutlineKey&) = default;
  };
  struct Instance;
  struct Library;

 private:
  struct InstanceHash {
    std::size_t operator()(const InstanceKey& k) const;
  };
  struct OutlineHash {
    std::size_t operator()(const OutlineKey& k) const;
  };

  // The outline FreeType hints for `glyph_id` at the key's size, through this cache's own
  // face for the key; null when it has none.
  SharedPath draw_outline(const GlyphFont& font, const InstanceKey& key, std::uint32_t glyph_id);

  std::unique_ptr<Library> library_;  // FreeType; declared first, so it outlives the faces
  std::unordered_map<InstanceKey, std::unique_ptr<Instance>, InstanceHash> instances_;
  std::unordered_map<OutlineKey, SharedPath, OutlineHash> outlines_;  // null: no hinted outline
  std::uint64_t drawn_ = 0;
};

// The device box of a glyph item's hinted outline under `page` (page space → page pixels),
// so that binning and tile painting agree on the pixels the hinted glyph touches; none when
// the item is no glyph fill or the cache has no hinted outline for it.
std::optional<Rect> hinted_glyph_box(GlyphOutlineCache& cache, const DisplayItem& item,
                                     const Affine& page, bool snap);

}  // namespace tunsel
