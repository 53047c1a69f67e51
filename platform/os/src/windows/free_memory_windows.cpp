/*
 * Asks the C runtime to return unused heap memory to the system.
 */
#ifdef _WIN32
#include <malloc.h>

#include "platform/os/free_memory.h"

namespace tunsel::platform::os {

bool return_free_memory() { return _heapmin() == 0; }

bool keep_allocator_compact() { return false; }

}  // namespace tunsel::platform::os
#endif
