// How this program's heap is set up before a command runs: freed memory kept for the next page,
// and the heap backed by huge pages where the system offers them.
#pragma once

#include <string>
#include <vector>

namespace tunsel::dev {

// Every page of a run renders into fresh band and tile buffers of the same few sizes, and
// touching fresh memory is what a page costs most on a virtual machine: each 4 KiB page
// faulted in costs more than painting it. From this call on:
//   - buffers up to 32 MiB come from the heap, and freed memory stays there for the next page
//     to reuse;
//   - for a run of one page, all threads allocate from the one heap, whose next 256 MiB of
//     address space (reserved, not touched) the system is asked to back with transparent huge
//     pages: one fault then maps 2 MiB;
//   - for a run of many pages (`many_pages`), whose pages render at the same time on their
//     own threads, each thread keeps the library's heaps of their own: one heap for all of
//     them would have every allocation of every page wait for the same lock; each pool
//     thread grows its heap once when it starts, not in small steps.
// Call it once, before any thread is started. Where the system has no transparent huge pages,
// or elsewhere than on the GNU C library, the parts it cannot do are left out.
void prepare_heap_for_renders(bool many_pages);

// True for the commands that run pages in lanes: `separations` and `coverage` without
// `--page`, and the `render_separations` and `ink_coverage` tools.
bool runs_pages_in_lanes(const std::vector<std::string>& args);

}  // namespace tunsel::dev
