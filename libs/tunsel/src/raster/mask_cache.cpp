/*
 * Keeps finished masks under a key for reuse and recycles their byte arrays. Each cache is a plain
 * list of entries over its own pool. A store that would pass a limit clears the cache, which hands
 * its arrays to the pool, and later takes draw from there.
 */
#include "raster/mask_cache.h"

namespace tunsel {

SharedMask MaskArrayPool::take(std::size_t length) {
  // Spares of another length are dropped while searching, so arrays of an old size drain away
  // instead of filling the pool.
  while (!spares_.empty()) {
    SharedMask m = std::move(spares_.back());
    spares_.pop_back();
    bytes_ -= m->size();
    if (m->size() == length) return m;
  }
  return std::make_shared<std::vector<std::uint8_t>>(length);
}

void MaskArrayPool::give(SharedMask&& mask) {
  SharedMask m = std::move(mask);
  // bytes_ stays at or below byte_limit_, so the subtraction cannot wrap, whereas adding the sizes
  // could.
  if (m && m.use_count() == 1 && spares_.size() < limit_ && m->size() <= byte_limit_ - bytes_) {
    bytes_ += m->size();
    spares_.push_back(std::move(m));
  }
}

const ClipMask* ClipMaskCache::find(std::uint32_t clip) const {
  for (const auto& [key, mask] : entries_) {
    if (key == clip) return &mask;
  }
  return nullptr;
}

void ClipMaskCache::store(std::uint32_t clip, const ClipMask& mask) {
  const std::size_t bytes = mask.mask ? mask.mask->size() : 0;
  // Masks without an array add no bytes and so never trigger the byte limit.
  if (entries_.size() >= limits::kMaxCachedClipMasks ||
      (bytes > 0 && partial_bytes_ + bytes > limits::kMaxCachedClipMaskBytes)) {
    clear();
  }
  partial_bytes_ += bytes;
  entries_.emplace_back(clip, mask);
}

void ClipMaskCache::clear() {
  for (auto& [key, mask] : entries_) {
    if (mask.mask) spares_.give(std::move(mask.mask));
  }
  entries_.clear();
  partial_bytes_ = 0;
}

SharedMask SoftMaskCache::find(const SoftMask* mask) const {
  for (const auto& [key, bytes] : entries_) {
    if (key == mask) return bytes;
  }
  return nullptr;
}

void SoftMaskCache::store(const SoftMask* mask, SharedMask bytes) {
  if (entries_.size() >= limits::kMaxCachedSoftMasks) clear();
  entries_.emplace_back(mask, std::move(bytes));
}

void SoftMaskCache::clear() {
  for (auto& [key, bytes] : entries_) spares_.give(std::move(bytes));
  entries_.clear();
}

}  // namespace tunsel
