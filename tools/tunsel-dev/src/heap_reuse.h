// Freed memory kept in the process for the next page, for the commands that work through many
// pages in a row.
#pragma once

namespace tunsel::dev {

// Every page of a coverage run renders into fresh band and tile buffers of the same few
// sizes. The C library maps buffers that large afresh and gives freed memory back to the
// system, so each page would fault the pages of its buffers in again, which on a virtual
// machine costs more than painting them. From this call on, buffers up to 32 MiB come from
// the heap, and freed memory stays there for the next page to reuse. Elsewhere than on the
// GNU C library, nothing changes.
void keep_freed_memory_for_reuse();

}  // namespace tunsel::dev
