/*
 * Hands out buffers aligned to 2 MiB and sized in whole multiples of it, and on Linux asks the
 * kernel to back large ones with huge pages.
 */
#include "tunsel-pdf/content/large_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tunsel::pdf {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

}  // namespace

void advise_large_buffer(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < kLargeBufferBytes) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up and end rounds down, so the advice covers whole pages inside the buffer:
  // addresses 5000 to 13000 become 8192 to 12288.
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void* allocate_large_buffer(std::size_t bytes) {
  // One byte takes 2 MiB, as aligned_alloc wants a multiple of the alignment.
  const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* data = std::aligned_alloc(kHugePage, rounded);
  if (data == nullptr) throw std::bad_alloc();
  advise_large_buffer(data, rounded);
  return data;
}

void free_large_buffer(void* data, std::size_t) { std::free(data); }

}  // namespace tunsel::pdf
