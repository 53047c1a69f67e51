// The MuPDF context of the calling thread (private to platform/pdf).
//
// One base context is created on first use with a lock table of our own; every thread gets a
// clone of it, dropped when the thread ends. Clones share MuPDF's allocator, resource store
// and locks, so documents and objects may move between threads (one thread at a time).
// Warnings and error texts of every context go to the thread's WarningSink.
#pragma once

#include <mupdf/fitz.h>

namespace tunsel::platform::pdf::detail {

// The calling thread's context, or null when MuPDF could not create one (out of memory).
fz_context* thread_context();

}  // namespace tunsel::platform::pdf::detail
