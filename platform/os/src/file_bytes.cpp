#include "platform/os/file_bytes.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tunsel::platform::os {
namespace {

// A buffer of at least one huge page starts on one, so that the system can back it with huge
// pages: a few faults instead of one for every 4 KiB.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void FileBytesRelease::operator()(std::uint8_t* data) const {
  ::operator delete (data, std::align_val_t{alignment});
}

FileBytes::Buffer FileBytes::allocate(std::size_t size) {
  const std::size_t alignment = size >= kHugePage ? kHugePage : alignof(std::max_align_t);
  auto* data = static_cast<std::uint8_t*>(::operator new (size, std::align_val_t{alignment}));
#if defined(__linux__)
  // Advice only: refused, the buffer is backed by small pages, which is only slower.
  if (alignment == kHugePage) (void)::madvise(data, size, MADV_HUGEPAGE);
#endif
  return Buffer(data, Release{alignment});
}

}  // namespace tunsel::platform::os
