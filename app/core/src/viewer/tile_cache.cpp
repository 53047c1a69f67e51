/*
 * Keeps rendered tiles up to a pixel budget and drops the least recently used first. A counter
 * advances on each lookup and insert and stamps the entry touched, so the smallest stamp marks the
 * oldest. Images that leave the cache are returned to the caller, which must release them.
 */
#include "tunsel-app/viewer/tile_cache.h"

namespace tunsel::app {

SharedUiImage TileCache::find(const TileCacheKey& key) {
  ++tick_;
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  it->second.tick = tick_;
  return it->second.image;
}

std::vector<SharedUiImage> TileCache::insert(const TileCacheKey& key, SharedUiImage image,
                                             std::uint64_t pixels) {
  std::vector<SharedUiImage> freed;
  ++tick_;
  auto [it, added] = entries_.try_emplace(key);
  // A replaced entry gives up its pixels before the new ones are added, or the total would count
  // both.
  if (!added) {
    total_ -= it->second.pixels;
    freed.push_back(std::move(it->second.image));
  }
  it->second = Entry{std::move(image), pixels, tick_};
  total_ += pixels;
  // The last entry stays even when it alone exceeds the budget. With a budget of 100, adding 40 to
  // tiles of 60 and 30 drops the older one.
  while (total_ > budget_ && entries_.size() >= 2) {
    auto oldest = entries_.end();
    for (auto e = entries_.begin(); e != entries_.end(); ++e) {
      // The new tile must survive its own insert; with two or more entries another candidate
      // exists.
      if (e->first == key) continue;
      if (oldest == entries_.end() || e->second.tick < oldest->second.tick) oldest = e;
    }
    total_ -= oldest->second.pixels;
    freed.push_back(std::move(oldest->second.image));
    entries_.erase(oldest);
  }
  return freed;
}

std::vector<SharedUiImage> TileCache::clear() {
  std::vector<SharedUiImage> freed;
  freed.reserve(entries_.size());
  for (auto& [key, entry] : entries_) freed.push_back(std::move(entry.image));
  // A fresh table: clear() would keep the buckets of the largest view ever cached.
  decltype(entries_)().swap(entries_);
  total_ = 0;
  return freed;
}

}  // namespace tunsel::app
