// Buffers of whole content streams: tens of megabytes written once, front to back. Most of the
// cost of filling such a buffer is the first touch of each of its pages, so large ones are
// asked to be backed by huge pages where the system offers them (a hint; nothing changes when
// it is not taken).
#pragma once

#include <cstddef>
#include <memory>

namespace tunsel::pdf {

// Buffers from this size on are large.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{2} << 20;

// Asks for huge pages over the whole pages inside [data, data + bytes); no effect below
// kLargeBufferBytes or where the system has no such hint.
void advise_large_buffer(void* data, std::size_t bytes);

// An allocator whose large blocks are aligned for huge pages and advised as above.
void* allocate_large_buffer(std::size_t bytes);
void free_large_buffer(void* data, std::size_t bytes);

template <typename T>
struct LargeBufferAllocator {
  using value_type = T;
  LargeBufferAllocator() = default;
  template <typename U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < kLargeBufferBytes) return std::allocator<T>().allocate(n);
    return static_cast<T*>(allocate_large_buffer(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kLargeBufferBytes) return std::allocator<T>().deallocate(p, n);
    free_large_buffer(p, n * sizeof(T));
  }
  friend bool operator==(const LargeBufferAllocator&, const LargeBufferAllocator&) = default;
};

}  // namespace tunsel::pdf
