// Giving the allocator's free memory back to the system. After a large document is closed the
// allocator keeps the pages it freed (in every thread's arena) for later use; a viewer that
// opens and closes many files would otherwise grow with each one.
#pragma once

namespace tunsel::platform::os {

// Returns the free memory the allocator holds to the system; answers whether any went back.
bool return_free_memory();

}  // namespace tunsel::platform::os
