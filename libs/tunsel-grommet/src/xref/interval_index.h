// Lookup of object numbers in a list of (first, count) ranges where the first range in list
// order wins on overlaps. Built once when a cross-reference section is read, so a lookup is a
// binary search instead of a scan over every range; the answers are those of the scan.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tunsel::grommet {

class IntervalIndex {
 public:
  // Adds [first, first + count) as range number `range`. Ranges are added in list order; only
  // the parts that no earlier range covers are kept. Amortised O(log n) per range.
  void add(std::uint64_t first, std::uint64_t count, std::uint64_t range);
  // Sorts the pieces and drops the build state; call once after the last add.
  void finish();
  // The number of the first range, in list order, that holds `n`.
  std::optional<std::uint64_t> find(std::uint64_t n) const;
  std::size_t pieces() const { return pieces_.size(); }

 private:
  struct Piece {
    std::uint64_t lo, hi;  // [lo, hi)
    std::uint64_t range;
  };
  std::vector<Piece> pieces_;                        // disjoint; sorted by finish()
  std::map<std::uint64_t, std::uint64_t> coverage_;  // union of all ranges: lo -> hi, merged
};

}  // namespace tunsel::grommet
