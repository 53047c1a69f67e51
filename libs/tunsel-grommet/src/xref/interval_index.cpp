/*
 * Each added range is cut against the union of all earlier ones, and just the gaps become pieces
 * tagged with its number. finish() then sorts these disjoint pieces, which find() needs for its
 * binary search.
 */
#include "xref/interval_index.h"

#include <algorithm>
#include <limits>

namespace tunsel::grommet {

void IntervalIndex::add(std::uint64_t first, std::uint64_t count, std::uint64_t range) {
  if (count == 0) return;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t lo = first;
  // An end beyond 64 bits is clamped, since a wrapped hi would fall below lo.
  const std::uint64_t hi = first > max - count ? max : first + count;
  // Walk the covered components that touch [lo, hi); the gaps between them are new pieces.
  auto it = coverage_.upper_bound(lo);
  if (it != coverage_.begin()) {
    auto prev = std::prev(it);
    if (prev->second > lo) it = prev;
  }
  std::uint64_t cursor = lo;
  std::uint64_t merged_lo = lo;
  std::uint64_t merged_hi = hi;
  // With [10, 20) covered, adding first 5, count 20 stores the pieces [5, 10) and [20, 25) and
  // leaves the single component [5, 25).
  while (it != coverage_.end() && it->first < hi) {
    if (it->first > cursor) pieces_.push_back(Piece{cursor, it->first, range});
    if (it->second > cursor) cursor = it->second;
    if (it->first < merged_lo) merged_lo = it->first;
    if (it->second > merged_hi) merged_hi = it->second;
    it = coverage_.erase(it);
  }
  if (cursor < hi) pieces_.push_back(Piece{cursor, hi, range});
  // Components that merely touch the new range join it, keeping the map small.
  auto before = coverage_.lower_bound(merged_lo);
  if (before != coverage_.begin()) {
    auto prev = std::prev(before);
    if (prev->second == merged_lo) {
      merged_lo = prev->first;
      coverage_.erase(prev);
    }
  }
  auto after = coverage_.find(merged_hi);
  if (after != coverage_.end()) {
    merged_hi = after->second;
    coverage_.erase(after);
  }
  coverage_.emplace(merged_lo, merged_hi);
}

void IntervalIndex::finish() {
  std::sort(pieces_.begin(), pieces_.end(),
            [](const Piece& a, const Piece& b) { return a.lo < b.lo; });
  pieces_.shrink_to_fit();
  coverage_.clear();
}

std::optional<std::uint64_t> IntervalIndex::find(std::uint64_t n) const {
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), n,
                             [](std::uint64_t v, const Piece& p) { return v < p.lo; });
  if (it == pieces_.begin()) return std::nullopt;
  // This is the last piece starting at or below n; as pieces are disjoint, no other can hold n.
  --it;
  if (n < it->hi) return it->range;
  return std::nullopt;
}

}  // namespace tunsel::grommet
