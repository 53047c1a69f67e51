// Giving the allocator's free memory back to the system. After a large document is closed the
// allocator keeps the pages it freed (in every thread's arena) for later use; a viewer that
// opens and closes many files would otherwise grow with each one.
#pragma once

namespace tunsel::platform::os {

// Returns the free memory the allocator holds to the system; answers whether any went back.
bool return_free_memory();

// For a long-running program of many threads, set before its threads start: blocks of 1 MiB
// and more get pages of their own, which go back to the system when freed (the allocator
// would otherwise raise that bound, up to 32 MiB, each time such a block is freed, and keep
// later ones in its heaps), and at most 8 heaps serve all threads, so that the free memory
// between live blocks is not spread over one heap per thread. Answers whether the
// allocator took the settings.
bool keep_allocator_compact();

}  // namespace tunsel::platform::os
