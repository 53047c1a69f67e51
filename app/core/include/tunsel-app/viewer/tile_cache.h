// The page view's tiles, kept least recently used first out within a pixel budget. The newest
// tile always stays, even when it alone is over the budget, until the next insert.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tunsel-app/viewer/ui_image.h"
#include "tunsel-app/viewer/view_request.h"

namespace tunsel::app {

class TileCache {
 public:
  explicit TileCache(std::uint64_t pixel_budget = 64'000'000) : budget_(pixel_budget) {}

  // The tile's image, marking it as just used; none when it is not cached.
  SharedUiImage find(const TileCacheKey& key);
  // Stores the tile; answers the images that left the cache (a replaced one, evicted ones).
  std::vector<SharedUiImage> insert(const TileCacheKey& key, SharedUiImage image,
                                    std::uint64_t pixels);
  // Empties the cache; answers every image it held.
  std::vector<SharedUiImage> clear();

  std::uint64_t total_pixels() const { return total_; }
  std::size_t size() const { return entries_.size(); }
  bool contains(const TileCacheKey& key) const { return entries_.contains(key); }

 private:
  struct Entry {
    SharedUiImage image;
    std::uint64_t pixels = 0;
    std::uint64_t tick = 0;
  };
  std::unordered_map<TileCacheKey, Entry, TileCacheKeyHash> entries_;
  std::uint64_t budget_;
  std::uint64_t total_ = 0;
  std::uint64_t tick_ = 0;
};

}  // namespace tunsel::app
