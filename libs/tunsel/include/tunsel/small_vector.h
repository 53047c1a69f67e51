// A vector of trivially copyable values that keeps its first N entries inline.
//
// Ink vectors, colorant sets, component lists and dash arrays nearly always hold four
// values or fewer; keeping those inline means converting a colour allocates nothing.
// Longer lists move to a heap buffer owned by the vector.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

namespace tunsel {

template <typename T, std::size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SmallVector() = default;
  SmallVector(std::initializer_list<T> values) {
    for (const T& v : values) push_back(v);
  }
  explicit SmallVector(std::span<const T> values) {
    for (const T& v : values) push_back(v);
  }

  void push_back(const T& value) {
    if (!heap_.empty() || size_ == N) {
      if (heap_.empty()) heap_.assign(inline_.begin(), inline_.begin() + size_);
      heap_.push_back(value);
    } else {
      inline_[size_] = value;
    }
    ++size_;
  }

  void clear() {
    heap_.clear();
    size_ = 0;
  }

  // Keeps the entries for which `keep` is true, in order.
  template <typename Pred>
  void retain(Pred keep) {
    std::size_t out = 0;
    T* d = data();
    for (std::size_t i = 0; i < size_; ++i) {
      if (keep(d[i])) d[out++] = d[i];
    }
    if (!heap_.empty()) heap_.resize(out);
    size_ = out;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool on_heap() const { return !heap_.empty(); }

  T* data() { return heap_.empty() ? inline_.data() : heap_.data(); }
  const T* data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  std::span<const T> span() const { return {data(), size_}; }

  friend bool operator==(const SmallVector& a, const SmallVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<T, N> inline_{};
  std::vector<T> heap_;  // holds every entry once the list outgrows the inline storage
  std::size_t size_ = 0;
};

}  // namespace tunsel
