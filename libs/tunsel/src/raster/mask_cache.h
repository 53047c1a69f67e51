// The per-tile caches of clip masks and soft masks, and the pool of mask arrays they reuse.
// Both caches are small enough for a linear search and empty themselves whole at their limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "raster/pixel_rect.h"
#include "tunsel/display_list.h"
#include "tunsel/limits.h"

namespace tunsel {

using SharedMask = std::shared_ptr<std::vector<std::uint8_t>>;

// Mask arrays nobody holds any more, kept for reuse so that a warm renderer allocates no mask
// memory. Holds at most `limit` arrays and, when `byte_limit` is given, at most that many bytes.
class MaskArrayPool {
 public:
  explicit MaskArrayPool(std::size_t limit, std::size_t byte_limit = SIZE_MAX)
      : limit_(limit), byte_limit_(byte_limit) {}
  // An array of `length` bytes, contents unspecified.
  SharedMask take(std::size_t length);
  // Keeps `mask` when this was its last holder and there is room; otherwise just lets go.
  void give(SharedMask&& mask);

 private:
  std::size_t limit_;
  std::size_t byte_limit_;
  std::size_t bytes_ = 0;
  std::vector<SharedMask> spares_;
};

struct ClipMask {
  enum class Kind : std::uint8_t { Full, Empty, Partial };
  Kind kind = Kind::Full;
  SharedMask mask;     // Partial: tile side² bytes, stride tile side
  PixelRect not_full;  // Partial: every byte of the mask outside this rectangle is 255
};

// The clip masks of one tile by clip reference, and spare mask arrays to reuse. Holds at most
// limits::kMaxCachedClipMasks masks, and partial masks of at most
// limits::kMaxCachedClipMaskBytes (at least one).
class ClipMaskCache {
 public:
  const ClipMask* find(std::uint32_t clip) const;
  void store(std::uint32_t clip, const ClipMask& mask);  // empties itself at a limit first
  // Empties the cache; arrays nobody else holds go back to the spares.
  void clear();
  std::size_t size() const { return entries_.size(); }
  std::size_t partial_bytes() const { return partial_bytes_; }
  // A mask array of `length` bytes, contents unspecified.
  SharedMask take_array(std::size_t length) { return spares_.take(length); }

 private:
  std::vector<std::pair<std::uint32_t, ClipMask>> entries_;
  std::size_t partial_bytes_ = 0;
  MaskArrayPool spares_{limits::kMaxCachedClipMasks, limits::kMaxCachedClipMaskBytes};
};

// The rendered soft masks of one tile by the address of their shared record, which is stable
// while the display list is being rendered.
class SoftMaskCache {
 public:
  // The cached bytes of `mask`, or null.
  SharedMask find(const SoftMask* mask) const;
  void store(const SoftMask* mask, SharedMask bytes);  // empties itself at the limit first
  // Empties the cache; arrays nobody else holds go back to the spares.
  void clear();
  std::size_t size() const { return entries_.size(); }
  // A mask array of `length` bytes, contents unspecified.
  SharedMask take_array(std::size_t length) { return spares_.take(length); }
  // Hands back an array the caller is done with (kept for reuse when nobody else holds it).
  void release(SharedMask&& bytes) { spares_.give(std::move(bytes)); }

 private:
  std::vector<std::pair<const SoftMask*, SharedMask>> entries_;
  MaskArrayPool spares_{limits::kMaxCachedSoftMasks + 4};
};

}  // namespace tunsel
