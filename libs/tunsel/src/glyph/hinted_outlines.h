// The hinted outlines of one glyph font, shared by every renderer and binning pass that draws
// the font, on any thread: a glyph is hinted once per size for the whole document instead of
// once per renderer and page. Hinting is a function of the font program, the size and the
// glyph, so which thread draws an outline first changes nothing.
//
// Every store takes its bytes from one pool (limits.h); once the pool is spent, outlines are
// no longer kept here (each renderer's own cache still keeps its own), and a store gives its
// bytes back when its font goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "tunsel/display_list.h"

namespace tunsel {

// Bytes that the stores may hold together.
class HintedOutlinePool {
 public:
  explicit HintedOutlinePool(std::uint64_t budget) : left_(static_cast<std::int64_t>(budget)) {}
  // The process's pool.
  static HintedOutlinePool& shared();

  bool take(std::uint64_t bytes);
  void give_back(std::uint64_t bytes);
  std::int64_t left() const { return left_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> left_;
};

class HintedOutlines {
 public:
  struct Key {
    std::uint32_t x_bits = 0;  // f32 bit patterns of the pixel sizes per em
    std::uint32_t y_bits = 0;
    std::uint32_t glyph_id = 0;
    bool snap = false;
    friend bool operator==(const Key&, const Key&) = default;
  };

  explicit HintedOutlines(HintedOutlinePool& pool = HintedOutlinePool::shared()) : pool_(pool) {}
  ~HintedOutlines();
  HintedOutlines(const HintedOutlines&) = delete;
  HintedOutlines& operator=(const HintedOutlines&) = delete;

  // True when an outline is kept for `key`, and it in `outline` (null: the glyph has no
  // hinted outline).
  bool find(const Key& key, SharedPath& outline) const;
  // Keeps `outline` for `key`, unless one is kept already or the pool is spent.
  void keep(const Key& key, SharedPath outline);

  std::size_t size() const;

 private:
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };

  HintedOutlinePool& pool_;
  mutable std::mutex mutex_;
  std::unordered_map<Key, SharedPath, KeyHash> outlines_;
  std::uint64_t bytes_ = 0;
};

}  // namespace tunsel
