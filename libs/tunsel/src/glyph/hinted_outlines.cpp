/*
 * Stores hinted outlines by key under a mutex and charges their estimated size to a byte pool that
 * stores can share. keep() charges the pool before it inserts and adds the same amount to the
 * store's own total, which the destructor gives back in one sum. Nothing is evicted in between.
 */
#include "hinted_outlines.h"

#include <utility>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

// What an entry holds on to, roughly: its node, the path object and its arrays.
constexpr std::uint64_t kEntryBytes = 128;

std::uint64_t outline_bytes(const SharedPath& outline) {
  std::uint64_t bytes = kEntryBytes;
  if (outline) {
    // Capacity is counted rather than size, since that is the memory the arrays really occupy.
    bytes +=
        outline->verbs.capacity() * sizeof(PathVerb) + outline->points.capacity() * sizeof(Point);
  }
  return bytes;
}

}  // namespace

HintedOutlinePool& HintedOutlinePool::shared() {
  // Never destroyed: a font kept by a cache that ends after it still gives its bytes back.
  static auto* pool = new HintedOutlinePool(limits::kMaxHintedOutlineBytes);
  return *pool;
}

bool HintedOutlinePool::take(std::uint64_t bytes) {
  const auto wanted = static_cast<std::int64_t>(bytes);
  std::int64_t left = left_.load(std::memory_order_relaxed);
  // A failed exchange reloads `left`, so the budget is tested again against the newest value and
  // two threads cannot both spend the same bytes.
  do {
    if (left < wanted) return false;
  } while (!left_.compare_exchange_weak(left, left - wanted, std::memory_order_relaxed));
  return true;
}

void HintedOutlinePool::give_back(std::uint64_t bytes) {
  left_.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

HintedOutlines::~HintedOutlines() { pool_.give_back(bytes_); }

std::size_t HintedOutlines::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = (std::uint64_t{k.x_bits} << 32) | k.y_bits;
  // The snap flag takes the lowest bit: glyph 5 enters as 10 without it and 11 with it.
  h ^= (std::uint64_t{k.glyph_id} << 1 | (k.snap ? 1 : 0)) + 0x9E3779B97F4A7C15ull + (h << 6) +
       (h >> 2);
  return static_cast<std::size_t>(h);
}

bool HintedOutlines::find(const Key& key, SharedPath& outline) const {
  std::lock_guard lock(mutex_);
  const auto it = outlines_.find(key);
  if (it == outlines_.end()) return false;
  outline = it->second;
  return true;
}

void HintedOutlines::keep(const Key& key, SharedPath outline) {
  const std::uint64_t bytes = outline_bytes(outline);
  std::lock_guard lock(mutex_);
  // The key is tested before the pool is charged, so a second thread that hinted the same glyph
  // costs nothing.
  if (outlines_.contains(key) || !pool_.take(bytes)) return;
  outlines_.emplace(key, std::move(outline));
  bytes_ += bytes;
}

std::size_t HintedOutlines::size() const {
  std::lock_guard lock(mutex_);
  return outlines_.size();
}

}  // namespace tunsel
