// Clip masks: an item's clip chain rasterised over one tile and classified.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tunsel/display_list.h"
#include "tunsel/limits.h"

namespace tunsel {

class TileRenderer;

using SharedMask = std::shared_ptr<std::vector<std::uint8_t>>;

// Mask arrays nobody holds any more, kept for reuse so that a warm renderer allocates no mask
// memory. Holds at most `limit` arrays.
class MaskArrayPool {
 public:
  explicit MaskArrayPool(std::size_t limit) : limit_(limit) {}
  // An array of `length` bytes, contents unspecified.
  SharedMask take(std::size_t length);
  // Keeps `mask` when this was its last holder and there is room; otherwise just lets go.
  void give(SharedMask&& mask);

 private:
  std::size_t limit_;
  std::vector<SharedMask> spares_;
};

struct ClipMask {
  enum class Kind : std::uint8_t { Full, Empty, Partial };
  Kind kind = Kind::Full;
  SharedMask mask;  // Partial: tile side² bytes, stride tile side
};

// The clip masks of one tile by clip reference, and spare mask arrays to reuse, so that a warm
// renderer allocates no mask memory. Small enough for a linear search.
class ClipMaskCache {
 public:
  const ClipMask* find(std::uint32_t clip) const;
  void store(std::uint32_t clip, const ClipMask& mask);  // empties itself at the limit first
  // Empties the cache; arrays nobody else holds go back to the spares.
  void clear();
  std::size_t size() const { return entries_.size(); }
  // A mask array of `length` bytes, contents unspecified.
  SharedMask take_array(std::size_t length) { return spares_.take(length); }

 private:
  friend ClipMask build_clip_mask(TileRenderer&, const ClipTable&, std::uint32_t, const Affine&,
                                  bool);
  std::vector<std::pair<std::uint32_t, ClipMask>> entries_;
  MaskArrayPool spares_{limits::kMaxCachedClipMasks};
  std::vector<std::uint32_t> chain_;  // scratch of build_clip_mask
};

// The mask of clip entry `clip` of `clips` under `device` (page space → tile pixels): the
// chain from the outermost clip in, each path by its fill rule, multiplied together. Chains
// are walked with an explicit stack; an empty outer clip ends the chain without rasterising
// the inner paths. With `use_cache`, results are looked up in and stored into the
// renderer's cache. A reference outside the table is a programming error (it throws).
ClipMask build_clip_mask(TileRenderer& renderer, const ClipTable& clips, std::uint32_t clip,
                         const Affine& device, bool use_cache);

}  // namespace tunsel
