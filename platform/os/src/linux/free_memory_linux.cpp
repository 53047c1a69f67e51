/*
 * Has the GNU C library return freed heap memory and limit its heap's spread; elsewhere both
 * functions only return false.
 */
#ifndef _WIN32
#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#include "platform/os/free_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tunsel::platform::os {

bool return_free_memory() {
#if defined(__GLIBC__)
  return malloc_trim(0) == 1;
#else
  return false;
#endif
}

bool keep_allocator_compact() {
#if defined(__GLIBC__)
  // The arena cap is set only if the threshold of 1 MiB was accepted.
  return mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1 && mallopt(M_ARENA_MAX, 8) == 1;
#else
  return false;
#endif
}

}  // namespace tunsel::platform::os
#endif
