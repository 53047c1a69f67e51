// Numbers the vertices of a mesh as its triangles arrive, so that a vertex the triangles of a
// patch grid or a lattice share is stored once. Two vertices are the same when their
// coordinates and colour values are equal bit for bit, so the stored mesh holds exactly the
// numbers it was given. Triangles share vertices with triangles that arrived shortly before
// them: the table remembers one vertex per slot, the latest to land there, in a table that
// grows with the mesh up to a fixed size, so a lookup touches a few cache lines whatever the
// size of the mesh and a small mesh costs a small table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tunsel::platform::pdf::detail {

class VertexTable {
 public:
  // `points` (x, y per vertex) and `values` (`components` per vertex) are the arrays the
  // vertices are appended to; they must outlive the table.
  VertexTable(std::uint32_t components, std::vector<double>& points, std::vector<float>& values)
      : n_(components), points_(points), values_(values), slots_(kFirstSlots, kEmpty) {}

  // The number of the vertex at (x, y) with colour values `c` (`components` of them); a
  // vertex not met lately is appended to the arrays.
  std::uint32_t number(double x, double y, const float* c) {
    const auto count = static_cast<std::uint32_t>(points_.size() / 2);
    if (count >= slots_.size() && slots_.size() < kMostSlots) grow(count);
    std::uint32_t& slot = slots_[hash(bits(x), bits(y)) & (slots_.size() - 1)];
    if (slot != kEmpty && same(slot, x, y, c)) return slot;
    slot = count;
    points_.push_back(x);
    points_.push_back(y);
    values_.insert(values_.end(), c, c + n_);
    return slot;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::size_t kFirstSlots = 256;
  static constexpr std::size_t kMostSlots = std::size_t{1} << 16;

  static std::uint64_t bits(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
  }
  static std::uint32_t bits(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
  }
  // Of the point alone: vertices at one point with other colours are rare, and told apart by
  // `same`.
  static std::size_t hash(std::uint64_t x, std::uint64_t y) {
    std::uint64_t h = x ^ ((y << 29) | (y >> 35));
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
  bool same(std::uint32_t v, double x, double y, const float* c) const {
    const double* p = points_.data() + 2 * std::size_t{v};
    if (bits(p[0]) != bits(x) || bits(p[1]) != bits(y)) return false;
    const float* q = values_.data() + std::size_t{v} * n_;
    for (std::uint32_t k = 0; k < n_; ++k) {
      if (bits(q[k]) != bits(c[k])) return false;
    }
    return true;
  }

  // Four times the slots, holding again the latest of the `count` vertices stored.
  void grow(std::uint32_t count) {
    slots_.assign(std::min(slots_.size() * 4, kMostSlots), kEmpty);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t v = count - std::min<std::uint32_t>(count, std::uint32_t(mask + 1));
         v < count; ++v) {
      const double* p = points_.data() + 2 * std::size_t{v};
      slots_[hash(bits(p[0]), bits(p[1])) & mask] = v;
    }
  }

  std::uint32_t n_;
  std::vector<double>& points_;
  std::vector<float>& values_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace tunsel::platform::pdf::detail
